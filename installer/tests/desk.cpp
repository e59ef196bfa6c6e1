#include "desk.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "orvell_testing/process.h"

namespace installer_test {

using orvell_testing::run;
using orvell_testing::sh;

namespace {

const fs::path kStandIn = kSource / "tests" / "standin-open";

// The shell command that lays the folder `bin` over /usr/bin, then runs what
// follows with "$0" the folder.
const char* kOverlay = "mount -t overlay overlay -o lowerdir=\"$0\":/usr/bin /usr/bin";

// How unshare gives us a mount namespace here: as a user namespace's root
// (any user, recent kernels), or plainly as root where a user namespace
// may not mount an overlay; empty when neither does.
std::string& unshare_flags() {
    static std::string flags;
    return flags;
}

// The launcher started in a mount namespace of its own where an overlay
// puts the folder `bin` over /usr/bin, so its /usr/bin/open is the stand-in
// whether or not this machine has an `open` of its own.
std::string in_namespace(const fs::path& bin, const std::string& program) {
    return "unshare " + unshare_flags() + " sh -c " +
           sh(std::string(kOverlay) + " && exec \"$1\" \"started by a test\"") + " " + sh(bin.string()) + " " +
           sh(program);
}

void put_stand_in(const fs::path& bin, fs::perms mode) {
    fs::create_directories(bin);
    fs::copy_file(kStandIn, bin / "open", fs::copy_options::overwrite_existing);
    fs::permissions(bin / "open", mode);
}

constexpr fs::perms kRunnable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec;
constexpr fs::perms kReadable =
    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;

}  // namespace

std::optional<std::string> why_no_namespace() {
    static const std::optional<std::string> why = []() -> std::optional<std::string> {
        if (!orvell_testing::have("unshare")) return "no unshare here to give the launcher its own /usr/bin/open";
        orvell_testing::TempDir probe;
        put_stand_in(probe / "bin", kRunnable);
        for (const char* flags : {"-rm", "-m"}) {
            const std::string cmd = std::string("unshare ") + flags + " sh -c " +
                                    sh(std::string(kOverlay) + " && grep -q ORVELL_OPEN_RECORD /usr/bin/open") + " " +
                                    sh((probe / "bin").string()) + " >/dev/null 2>&1";
            if (run(cmd)) {
                unshare_flags() = flags;
                return std::nullopt;
            }
        }
        return "this machine gives no private mount namespace with an overlay of /usr/bin "
               "(unshare -rm or -m, mount -t overlay), so the launcher's `open` cannot be stood in for";
    }();
    return why;
}

Started::Started(const std::string& command, const fs::path& out, const fs::path& err) {
    pid_ = ::fork();
    if (pid_ == 0) {
        ::setpgid(0, 0);
        const int in = ::open("/dev/null", O_RDONLY);
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || o < 0 || e < 0) ::_exit(127);
        ::dup2(in, 0);
        ::dup2(o, 1);
        ::dup2(e, 2);
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    if (pid_ > 0) ::setpgid(pid_, pid_);
}

Started::~Started() {
    if (pid_ > 0 && !status_) {
        ::kill(-pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

std::optional<int> Started::wait(double seconds) {
    using clock = std::chrono::steady_clock;
    const auto until = clock::now() + std::chrono::duration<double>(seconds);
    while (!status_ && pid_ > 0) {
        int st = 0;
        const pid_t r = ::waitpid(pid_, &st, WNOHANG);
        if (r == pid_) {
            status_ = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
            break;
        }
        if (r < 0 || clock::now() >= until) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return status_;
}

bool Started::running() { return pid_ > 0 && !wait(0); }

Desk::Desk() {
    fs::create_directories(bundle().parent_path());
    fs::copy(kGnustepBundle, bundle(), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    fs::create_directories(dir_ / "Somewhere Else");
    fs::create_directories(dir_ / "home");
    put_stand_in(dir_ / "bin-runnable", kRunnable);
    put_stand_in(dir_ / "bin-unrunnable", kReadable);
}

std::string Desk::command(Open open, int open_status, bool terminal, const std::string& display) const {
    std::string env = "HOME=" + sh((dir_ / "home").string()) +
                      " ORVELL_OPEN_RECORD=" + sh((dir_ / "open-arguments").string()) +
                      " ORVELL_OPEN_STATUS=" + std::to_string(open_status);
    if (terminal) env += " ORVELL_OPEN_TMUX=" + sh(tmux_socket().string());
    env = display.empty() ? "-u DISPLAY " + env : env + " DISPLAY=" + display;
    const fs::path bin = dir_ / (open == Open::Executable ? "bin-runnable" : "bin-unrunnable");
    return "cd " + sh((dir_ / "Somewhere Else").string()) + " && exec env " + env + " " +
           in_namespace(bin, (bundle() / kExecutable).string());
}

Ended Desk::run(Open open, int open_status, bool terminal) const {
    const fs::path out = dir_ / "launcher.out", err = dir_ / "launcher.err";
    Ended r;
    {
        Started launcher(command(open, open_status, terminal, ""), out, err);
        r.status = launcher.wait(60).value_or(-2);
    }
    r.out = orvell_testing::slurp(out);
    r.err = orvell_testing::slurp(err);
    return r;
}

std::optional<std::vector<std::string>> Desk::open_arguments() const {
    const fs::path record = dir_ / "open-arguments";
    if (!fs::exists(record)) return std::nullopt;
    std::vector<std::string> args;
    std::istringstream in(orvell_testing::slurp(record));
    for (std::string a; std::getline(in, a, '\0');) args.push_back(a);
    return args;
}

Screen::Screen() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
        ::close(fds[0]);
        ::setsid();
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        const std::string fd = std::to_string(fds[1]);
        // No reset when its last client goes: each shot is a client, and
        // the launcher connecting while the server resets is turned away.
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-screen", "0", "1024x768x24", "-nolisten",
                 "tcp", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    if (pid_ < 0) {
        ::close(fds[0]);
        return;
    }
    // Xvfb writes the number of the display it took once it serves it.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c;
    while (::poll(&p, 1, 20000) == 1 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (!number.empty()) display = ":" + number;
}

Screen::~Screen() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
}

bool Screen::shot(const fs::path& png) const {
    const std::string cmd = "xwd -root -silent -display " + display + " | xwdtopnm 2>/dev/null | pnmtopng > " +
                            sh(png.string()) + " 2>/dev/null";
    return std::system(cmd.c_str()) == 0 && fs::exists(png) && fs::file_size(png) > 0;
}

namespace {

// A word's box and a few pixels around it, as netpbm's pnmcut cuts it from
// the PNG at `png`.
std::optional<std::string> part(const fs::path& png, const Word& w) {
    constexpr int kAround = 3;
    return run("pngtopnm " + sh(png.string()) + " 2>/dev/null | pnmcut -left " +
               std::to_string(std::max(0, w.left - kAround)) + " -top " + std::to_string(std::max(0, w.top - kAround)) +
               " -width " + std::to_string(w.width + 2 * kAround) + " -height " +
               std::to_string(w.height + 2 * kAround) + " 2>/dev/null");
}

}  // namespace

bool Screen::click(const Word& button, const Word& steady, const fs::path& seen) const {
    const std::string xdotool = "DISPLAY=" + display + " xdotool ";
    const auto up_button = part(seen, button), up_steady = part(seen, steady);
    if (!up_button || !up_steady || up_button->empty() || up_steady->empty()) return false;
    const int x = button.left + button.width / 2, y = button.top + button.height / 2;
    if (!run(xdotool + "mousemove --sync " + std::to_string(x) + " " + std::to_string(y))) return false;
    // Released only once the button is drawn pressed: GNUstep's button
    // takes a press whose release is already queued when it handles the
    // press (the program busy elsewhere, or not given the processor, while
    // the finger is down) for no press at all, however long it was held.
    // Both words are cut from one shot of the glass at a time, taken the
    // way `seen` was.
    const fs::path now = seen.parent_path() / "glass-now.png";
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const auto wait = [] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); };
    while (std::chrono::steady_clock::now() < until) {
        // The window as it was read, before the finger goes down.
        if (!shot(now) || part(now, button) != up_button || part(now, steady) != up_steady) {
            wait();
            continue;
        }
        if (!run(xdotool + "mousedown 1")) return false;
        bool pressed = false, gone = false;
        while (!pressed && !gone && std::chrono::steady_clock::now() < until) {
            if (shot(now)) {
                gone = part(now, steady) != up_steady;
                pressed = !gone && part(now, button) != up_button;
            }
            if (!pressed && !gone) wait();
        }
        if (!run(xdotool + "mouseup 1")) return false;
        if (pressed) return true;
    }
    return false;
}

std::vector<Word> read_words(const fs::path& png) {
    // One tesseract thread: under a loaded machine its own threads only fight.
    const auto tsv = run(std::string(orvell_testing::kTesseract) + " " + sh(png.string()) + " - tsv 2>/dev/null");
    std::vector<Word> words;
    if (!tsv) return words;
    std::istringstream in(*tsv);
    std::string row;
    std::getline(in, row);  // the heading
    while (std::getline(in, row)) {
        std::vector<std::string> cells;
        std::istringstream r(row);
        for (std::string cell; std::getline(r, cell, '\t');) cells.push_back(cell);
        if (cells.size() < 12 || cells[0] != "5") continue;
        std::string text = cells[11];
        while (!text.empty() && (text.back() == ' ' || text.back() == '\r')) text.pop_back();
        if (text.empty()) continue;
        Word w;
        w.text = text;
        w.line = std::stoi(cells[2]) * 1000000 + std::stoi(cells[3]) * 1000 + std::stoi(cells[4]);
        w.left = std::stoi(cells[6]);
        w.top = std::stoi(cells[7]);
        w.width = std::stoi(cells[8]);
        w.height = std::stoi(cells[9]);
        words.push_back(w);
    }
    return words;
}

std::vector<std::string> lines_of(const std::vector<Word>& words) {
    std::vector<std::string> lines;
    int line = -1;
    for (const Word& w : words) {
        if (w.line != line || lines.empty()) {
            lines.push_back(w.text);
            line = w.line;
        } else {
            lines.back() += " " + w.text;
        }
    }
    return lines;
}

}  // namespace installer_test
