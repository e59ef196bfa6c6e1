#include "velmar_ui/services/term.h"
#include "velmar_ui/services/term_guard.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>

#include "orvell_platform/fd.h"
#include "orvell_platform_linux/log.h"

namespace velmar_ui::term {
namespace {

using orvell_platform::ErrorKind;
using orvell_platform::UniqueFd;

constexpr std::size_t kReadChunk = 8192;
constexpr int kReadsPerPump = 32;
// The work one pump may give the screen model, in full-screen operations
// (a scroll, an erase, a switch of screens): a flood of such output cannot
// hold the session's loop for longer than this many of them take.
constexpr std::uint64_t kScreensPerPump = 1024;
// How long send() waits for room in a full pseudo-terminal before it gives
// the bytes up.
constexpr int kSendWaitMs = 1000;

void say(const std::string& text) {
    orvell_platform_linux::log::say(orvell_platform_linux::log::prefix() + "terminal: " + text);
}

Cell cell_of(const VTermScreenCell& c) {
    Cell out;
    const std::uint32_t ch = c.chars[0];
    // An empty cell, or the right half of a wide character.
    out.ch = ch == 0 || ch > 0x10FFFF ? U' ' : static_cast<char32_t>(ch);
    out.inverse = c.attrs.reverse != 0;
    out.underline = c.attrs.underline != 0;
    return out;
}

bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// The two answers the terminal gives: device attributes and the cursor
// position report. The screen model answers more queries than that (the
// secondary attributes, the status report, DEC's extended position report,
// mode and setting requests); those answers are dropped, so that what the
// shell hears does not depend on the model's extras.
bool is_wanted_answer(std::string_view body) {
    if (body == "?1;2c") return true;
    if (body.size() < 4 || body.back() != 'R') return false;
    const std::string_view pos = body.substr(0, body.size() - 1);
    const std::size_t semi = pos.find(';');
    return semi != std::string_view::npos && all_digits(pos.substr(0, semi)) && all_digits(pos.substr(semi + 1));
}

}  // namespace

struct Term::State {
    UniqueFd master;
    pid_t pid = -1;
    bool exited = false;
    std::string replies;

    // What the shell wrote goes through the guard before the model sees it.
    std::unique_ptr<Guard> guard;
    // Read from the shell, not yet fed: the next pump's first work.
    std::string unfed;

    VTerm* vt = nullptr;
    VTermScreen* screen = nullptr;
    VTermState* state = nullptr;
    std::uint16_t rows = 0;
    std::uint16_t cols = 0;
    bool cursor_visible = true;
    bool alternate = false;

    // Oldest first.
    std::deque<std::vector<Cell>> scrollback;
    std::uint32_t offset = 0;

    // What the screen model wrote back while fed; filtered into replies.
    std::string model_output;
    bool probing = false;
    std::string probe;

    ~State() {
        if (vt) vterm_free(vt);
    }

    static void on_output(const char* s, std::size_t len, void* user) {
        auto* self = static_cast<State*>(user);
        (self->probing ? self->probe : self->model_output).append(s, len);
    }

    static int on_termprop(VTermProp prop, VTermValue* val, void* user) {
        auto* self = static_cast<State*>(user);
        if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible = val->boolean;
        if (prop == VTERM_PROP_ALTSCREEN) self->alternate = val->boolean;
        return 1;
    }

    static int on_pushline(int cols, const VTermScreenCell* cells, void* user) {
        auto* self = static_cast<State*>(user);
        std::vector<Cell> line(self->cols);
        for (int c = 0; c < cols && c < self->cols; ++c) line[c] = cell_of(cells[c]);
        self->scrollback.push_back(std::move(line));
        if (self->scrollback.size() > kScrollbackLines) self->scrollback.pop_front();
        return 1;
    }

    static int on_popline(int, VTermScreenCell*, void*) { return 0; }

    void make_model() {
        static const VTermScreenCallbacks callbacks = [] {
            VTermScreenCallbacks cb{};
            cb.settermprop = &State::on_termprop;
            cb.sb_pushline = &State::on_pushline;
            cb.sb_popline = &State::on_popline;
            return cb;
        }();
        vt = vterm_new(rows, cols);
        vterm_set_utf8(vt, 1);
        vterm_output_set_callback(vt, &State::on_output, this);
        screen = vterm_obtain_screen(vt);
        state = vterm_obtain_state(vt);
        vterm_screen_set_callbacks(screen, &callbacks, this);
        vterm_screen_enable_altscreen(screen, 1);
        vterm_screen_reset(screen, 1);
        model_output.clear();
        guard = std::make_unique<Guard>(rows, cols);
    }

    std::uint64_t work_per_pump() const { return kScreensPerPump * guard->screen_cost(); }

    // Feeds as much of `bytes` as the budget allows; how many were taken.
    std::size_t feed(std::string_view bytes, std::uint64_t& budget) {
        std::string safe;
        const std::size_t took = guard->pass(bytes, safe, budget);
        if (!safe.empty()) vterm_input_write(vt, safe.data(), safe.size());
        take_answers();
        return took;
    }

    void take_answers() {
        std::string_view out = model_output;
        std::size_t i = 0;
        while (i < out.size()) {
            std::size_t body;
            if (out[i] == '\x1b' && i + 1 < out.size() && out[i + 1] == '[')
                body = i + 2;
            else if (static_cast<unsigned char>(out[i]) == 0x9B)
                body = i + 1;
            else {
                ++i;
                continue;
            }
            std::size_t end = body;
            while (end < out.size() && (out[end] < 0x40 || out[end] > 0x7E)) ++end;
            if (end == out.size()) break;
            const std::string_view b = out.substr(body, end + 1 - body);
            // Always answered in the 7-bit form.
            if (is_wanted_answer(b)) replies += "\x1b[" + std::string(b);
            i = end + 1;
        }
        model_output.clear();
    }
};

Term::Term(std::unique_ptr<State> state) : d_(std::move(state)) {}
Term::Term(Term&&) noexcept = default;
Term& Term::operator=(Term&& o) noexcept {
    if (this != &o) {
        close();
        d_ = std::move(o.d_);
    }
    return *this;
}
Term::~Term() { close(); }

orvell_platform::Result<Term> Term::spawn(std::string_view shell, const std::vector<std::string>& environment,
                                          std::uint16_t rows, std::uint16_t cols) {
    if (shell.find('\0') != std::string_view::npos) {
        return orvell_platform::fail(ErrorKind::InvalidInput, "the shell's path holds a NUL byte");
    }
    for (const std::string& e : environment) {
        if (e.find('\0') != std::string::npos) {
            return orvell_platform::fail(ErrorKind::InvalidInput, "an environment entry holds a NUL byte");
        }
    }
    const std::string path(shell);
    std::string name = std::filesystem::path(path).filename().string();
    if (name.empty()) name = "sh";
    const std::string arg0 = "-" + name;
    // Everything the child needs is made before the fork: between fork and
    // exec it may only make async-signal-safe calls.
    std::vector<char*> argv = {const_cast<char*>(arg0.c_str()), nullptr};
    std::vector<char*> envp;
    envp.reserve(environment.size() + 1);
    for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    winsize size{};
    size.ws_row = rows;
    size.ws_col = cols;
    size.ws_xpixel = static_cast<unsigned short>(cols * 18u);
    size.ws_ypixel = static_cast<unsigned short>(rows * 36u);
    int master = -1;
    int slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) return orvell_platform::fail_errno(errno);

    const pid_t pid = ::fork();
    if (pid < 0) {
        const int e = errno;
        ::close(master);
        ::close(slave);
        return orvell_platform::fail_errno(e);
    }
    if (pid == 0) {
        // The shell starts with a clean signal state whatever the session
        // blocks or ignores for itself (its signalfd, SIGPIPE), so that
        // Ctrl-C and job control work inside it.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGTSTP, SIGTTIN, SIGTTOU}) {
            signal(sig, SIG_DFL);
        }
        ::setsid();
        ::ioctl(slave, TIOCSCTTY, 0);
        ::dup2(slave, 0);
        ::dup2(slave, 1);
        ::dup2(slave, 2);
        if (slave > 2) ::close(slave);
        ::close(master);
        ::execve(path.c_str(), argv.data(), envp.data());
        static const char failed[] = "cannot start the shell\r\n";
        [[maybe_unused]] auto n = ::write(2, failed, sizeof failed - 1);
        ::_exit(127);
    }

    ::close(slave);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    auto state = std::make_unique<State>();
    state->master.reset(master);
    state->pid = pid;
    state->rows = rows;
    state->cols = cols;
    state->make_model();
    return Term(std::move(state));
}

bool Term::pump() {
    if (!d_ || d_->exited) return false;
    bool any = false;
    std::uint64_t budget = d_->work_per_pump();
    if (!d_->unfed.empty()) {
        d_->unfed.erase(0, d_->feed(d_->unfed, budget));
        any = true;
    }
    char buf[kReadChunk];
    // Reading stops with the budget: what the shell writes meanwhile waits
    // in the pseudo-terminal, and the loop comes back for it.
    for (int i = 0; i < kReadsPerPump && d_->unfed.empty() && budget > 0; ++i) {
        const ssize_t n = ::read(d_->master.get(), buf, sizeof buf);
        if (n > 0) {
            const std::string_view got(buf, static_cast<std::size_t>(n));
            const std::size_t took = d_->feed(got, budget);
            if (took < got.size()) d_->unfed.assign(got.substr(took));
            any = true;
            if (static_cast<std::size_t>(n) < sizeof buf) break;
            continue;
        }
        if (n == 0) {
            d_->exited = true;
            break;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) break;
        say("read failed: " + orvell_platform::os_error_text(errno));
        d_->exited = true;
        break;
    }
    if (!d_->replies.empty()) {
        const std::string replies = std::move(d_->replies);
        d_->replies.clear();
        send(replies);
    }
    return any;
}

void Term::send(std::string_view bytes) {
    if (!d_ || bytes.empty() || d_->exited) return;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(d_->master.get(), bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        int e = errno;
        if (n < 0 && e == EINTR) continue;
        if (n < 0 && (e == EAGAIN || e == EWOULDBLOCK)) {
            // The shell has not read its input yet: wait a little for room.
            pollfd p{d_->master.get(), POLLOUT, 0};
            const int ready = ::poll(&p, 1, kSendWaitMs);
            if (ready > 0) continue;
            if (ready == 0)
                e = ETIMEDOUT;
            else if (errno == EINTR)
                continue;
            else
                e = errno;
        }
        say(std::to_string(bytes.size()) + " bytes not sent: " + orvell_platform::os_error_text(n == 0 ? EIO : e));
        return;
    }
}

void Term::reap() {
    if (!d_ || d_->exited) return;
    int status = 0;
    const pid_t r = ::waitpid(d_->pid, &status, WNOHANG);
    if (r == d_->pid || (r < 0 && errno == ECHILD)) {
        d_->exited = true;
        d_->pid = -1;
    }
}

void Term::close() noexcept {
    if (!d_) return;
    if (d_->pid > 0) {
        const pid_t pid = d_->pid;
        ::kill(pid, SIGHUP);
        bool gone = false;
        int status = 0;
        for (int i = 0; i < 200; ++i) {
            const pid_t r = ::waitpid(pid, &status, WNOHANG);
            if (r == pid || (r < 0 && errno == ECHILD)) {
                gone = true;
                break;
            }
            ::usleep(1000);
        }
        if (!gone) {
            ::kill(pid, SIGKILL);
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }
    d_->pid = -1;
    d_->exited = true;
    d_.reset();
}

void Term::scroll_by(std::int32_t step) {
    if (!d_) return;
    const std::int64_t want = std::int64_t{d_->offset} + step;
    const auto held = static_cast<std::int64_t>(d_->scrollback.size());
    d_->offset = static_cast<std::uint32_t>(std::clamp<std::int64_t>(want, 0, held));
}

bool Term::application_cursor() const {
    if (!d_) return false;
    // The screen model keeps the cursor-key mode to itself; the key it
    // would send for "up" tells which mode is on.
    d_->probing = true;
    d_->probe.clear();
    vterm_keyboard_key(d_->vt, VTERM_KEY_UP, VTERM_MOD_NONE);
    d_->probing = false;
    const std::string& p = d_->probe;
    return (p.size() >= 2 && p[0] == '\x1b' && p[1] == 'O') || (!p.empty() && static_cast<unsigned char>(p[0]) == 0x8F);
}

Screen Term::screen() const {
    if (!d_) return {};
    Screen s = Screen::blank(d_->rows, d_->cols);
    s.scrollback = d_->offset;
    s.alternate = d_->alternate;
    const std::uint32_t back = std::min<std::uint32_t>(d_->offset, d_->rows);
    const std::size_t held = d_->scrollback.size();
    for (std::uint16_t r = 0; r < d_->rows; ++r) {
        for (std::uint16_t c = 0; c < d_->cols; ++c) {
            Cell& out = s.cells[std::size_t{r} * d_->cols + c];
            if (r < back) {
                const std::vector<Cell>& line = d_->scrollback[held - d_->offset + r];
                out = c < line.size() ? line[c] : Cell{};
            } else {
                VTermScreenCell cell{};
                vterm_screen_get_cell(d_->screen, VTermPos{static_cast<int>(r - d_->offset), c}, &cell);
                out = cell_of(cell);
            }
        }
    }
    if (d_->offset == 0 && d_->cursor_visible) {
        VTermPos pos{};
        vterm_state_get_cursorpos(d_->state, &pos);
        if (pos.row >= 0 && pos.row < d_->rows && pos.col >= 0 && pos.col < d_->cols) {
            Cell& under = s.cells[std::size_t(pos.row) * d_->cols + std::size_t(pos.col)];
            under.inverse = !under.inverse;
        }
    }
    return s;
}

int Term::master_fd() const noexcept { return d_ ? d_->master.get() : -1; }
pid_t Term::pid() const noexcept { return d_ ? d_->pid : -1; }
bool Term::exited() const noexcept { return !d_ || d_->exited; }
bool Term::backlog() const noexcept { return d_ && !d_->exited && !d_->unfed.empty(); }

}  // namespace velmar_ui::term
