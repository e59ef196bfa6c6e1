/*
 * Starts programs for end-to-end tests, watches over them, and reads back what they drew and
 * logged. Exec turns an argument list and variables into the arrays execve wants; Child forks,
 * points the streams at files and runs it, then polls for the end. Owner uses a Child to bring up
 * the test display owner, whose PNG the picture helpers then read as a QImage, as grey bytes or as
 * words through a shell pipeline. The rest cuts text files into lines: owner updates, recorded
 * strokes, key=value pairs.
 */
#include "velmar_ui/testing/app_e2e.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "orvell_testing/files.h"
#include "orvell_testing/log.h"
#include "orvell_testing/process.h"

namespace velmar_ui::e2e {

using namespace std::chrono_literals;
using orvell_testing::sh;
using orvell_testing::slurp;

// A status of -1 means not yet reaped: waitpid with WNOHANG leaves it alone while the child runs.
// Once a wait has stored the real status the pid may belong to another process, so nothing is
// killed then.
Child::~Child() {
    if (pid > 0 && status == -1) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
}

// Built before the fork, so that the child has nothing left to allocate before execve.
Exec::Exec(const std::vector<std::string>& program, const Env& env) : argv(program) {
    for (char** e = environ; *e; ++e) vars.emplace_back(*e);
    for (const auto& [k, v] : env) {
        // An inherited variable of the same name goes first, since a name held twice in the
        // environment leaves it to the reader which value counts.
        std::erase_if(vars, [&](const std::string& s) { return s.starts_with(k + "="); });
        vars.push_back(k + "=" + v);
    }
    // The pointers point into the strings, so they are gathered only when vars is complete; a
    // later push_back could move the strings and leave them dangling. execve needs the null at the
    // end of both arrays.
    for (auto& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
}

// execve does not search the PATH, so the first argument must be a path. It returns only on
// failure, and _exit then ends the child without flushing stdio buffers copied from the test.
void Exec::run() {
    ::execve(args[0], args.data(), envp.data());
    ::_exit(127);
}

bool Child::start(const std::vector<std::string>& argv, const Env& env, const fs::path& err, const fs::path& out,
                  const fs::path& netns) {
    Exec exec(argv, env);
    status = -1;
    // Opened before the fork so that a missing namespace is reported as false here, not as a child
    // that dies.
    const int ns = netns.empty() ? -1 : ::open(netns.c_str(), O_RDONLY | O_CLOEXEC);
    if (!netns.empty() && ns < 0) return false;
    pid = ::fork();
    if (pid != 0 && ns >= 0) ::close(ns);
    if (pid < 0) return false;
    if (pid == 0) {
        // Only the child changes its network namespace; the test stays in its own. 126 marks a
        // failed preparation, 127 a program that could not be executed.
        if (ns >= 0 && ::setns(ns, CLONE_NEWNET) != 0) ::_exit(126);
        if (!std::freopen(err.c_str(), "w", stderr)) ::_exit(126);
        // One file for both streams is shared through dup2, with a single file offset. Opened
        // twice, each stream would write from its own offset over the other's text.
        if (out == err) {
            if (::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) ::_exit(126);
        } else if (!out.empty() && !std::freopen(out.c_str(), "w", stdout)) {
            ::_exit(126);
        }
        exec.run();
    }
    // True says only that the fork worked; a program that cannot run shows up later as exit status
    // 127.
    return true;
}

bool Child::wait(std::chrono::milliseconds limit) {
    return within(limit, [&] { return ::waitpid(pid, &status, WNOHANG) == pid; });
}

// -1 stands both for a child still running at the limit and for one ended by a signal. The one
// still running is left alone, for the destructor or a signal.
int Child::exit_status(std::chrono::milliseconds limit) {
    if (!wait(limit) || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

bool Child::send(const char* signal) const { return procps_kill(signal, pid); }

void Child::signal(int sig) const { ::kill(pid, sig); }

int grey_at(const QImage& image, int x, int y) {
    if (image.isNull() || x < 0 || y < 0 || x >= image.width() || y >= image.height()) return -1;
    return qGray(image.pixel(x, y));
}

int grey_at(const fs::path& png, int x, int y) { return grey_at(shot(png), x, y); }

QImage shot(const fs::path& png) { return QImage(QString::fromStdString(png.string())); }

int Picture::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return -1;
    return grey[static_cast<std::size_t>(y) * width + x];
}

std::optional<Picture> read_back(const fs::path& png) {
    std::FILE* f = ::popen(("pngtopnm " + sh(png.string()) + " 2>/dev/null | ppmtopgm 2>/dev/null").c_str(), "r");
    if (!f) return std::nullopt;
    Picture pic;
    int maxval = 0;
    // The header ends in exactly one whitespace byte, which fgetc takes; left in the stream it
    // would become the first pixel and shift the whole picture by one.
    const bool header = std::fscanf(f, "P5 %d %d %d", &pic.width, &pic.height, &maxval) == 3 && std::fgetc(f) != EOF;
    // Only a maxval of 255 is taken, one byte a pixel on the full scale. A width of 0 marks every
    // failure from here on, so that the pipe is closed on one path.
    if (header && maxval == 255 && pic.width > 0 && pic.height > 0) {
        pic.grey.resize(static_cast<std::size_t>(pic.width) * pic.height);
        if (std::fread(pic.grey.data(), 1, pic.grey.size(), f) != pic.grey.size()) pic.width = 0;
    } else {
        pic.width = 0;
    }
    ::pclose(f);
    if (pic.width == 0) return std::nullopt;
    return pic;
}

std::string ocr(const fs::path& picture, const Ocr& how) {
    // The counter gives each reading in this process its own scratch files, even of the same
    // picture.
    static std::atomic<int> n{0};
    const std::string base = picture.string() + ".ocr" + std::to_string(n++);
    std::string cmd = picture.extension() == ".png" ? "pngtopnm " + sh(picture.string()) + " 2>/dev/null"
                                                    : "cat " + sh(picture.string());
    if (!how.turn.empty()) cmd += " | pnmflip " + how.turn;
    // The cut comes after the turn, so the region is given in the turned picture's coordinates.
    // Halving applies only to a cut region: with halve_above 200, a region 201 high is halved and
    // one 200 high is not.
    if (const auto& r = how.region) {
        cmd += " | pamcut -left " + std::to_string(r->left) + " -top " + std::to_string(r->top) + " -width " +
               std::to_string(r->width) + " -height " + std::to_string(r->height);
        if (how.halve_above > 0 && r->height > how.halve_above) cmd += " | pnmscale 0.5";
    }
    if (how.dark) cmd += " | pnminvert";
    cmd += " > " + sh(base + ".pnm") + " 2>/dev/null && " + std::string(orvell_testing::kTesseract) + " " +
           sh(base + ".pnm") + " " + sh(base) + (how.psm > 0 ? " --psm " + std::to_string(how.psm) : std::string()) +
           (how.lang.empty() ? std::string() : " -l " + sh(how.lang)) + " >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return {};
    std::string text = slurp(base + ".txt");
    if (how.trim)
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\f')) text.pop_back();
    return text;
}

bool have(const std::string& program) { return orvell_testing::have(program); }

bool procps_kill(const char* signal, pid_t pid) {
    const std::string cmd = std::string("/usr/bin/kill -") + signal + " " + std::to_string(pid);
    return std::system(cmd.c_str()) == 0;
}

bool past_the_inhibit(const fs::path& log, std::size_t from) {
    return orvell_testing::wait_past_the_inhibit([&] { return slurp(log); }, from);
}

void past_a_double_click() {
    // The host's interval (QStyleHints::mouseDoubleClickInterval, set to
    // 500 ms), and a little over for its whole-millisecond clock.
    std::this_thread::sleep_for(std::chrono::milliseconds(520));
}

std::vector<std::string> updates(const fs::path& owner_out) {
    std::vector<std::string> all;
    std::istringstream in(slurp(owner_out));
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("update ")) all.push_back(line);
    return all;
}

// Splits a recording into one file per stroke. A pause of half a second or more since the previous
// event starts a new one: events at 0.00, 0.02 and 0.60 give two files, ending in -0 and -1. The
// recorded times are kept, so the second still begins at 0.60.
std::vector<fs::path> strokes_of(const fs::path& events, const fs::path& dir) {
    std::vector<std::string> bodies;
    std::istringstream in(slurp(events));
    double last = -1;
    for (std::string line; std::getline(in, line);) {
        if (!line.starts_with("E: ")) continue;
        const double at = std::strtod(line.c_str() + 3, nullptr);
        // Measured from the last event, not from the stroke's start, so a long stroke without
        // pauses stays whole.
        if (bodies.empty() || at - last >= 0.5) bodies.emplace_back();
        bodies.back() += line + "\n";
        last = at;
    }
    std::vector<fs::path> out;
    for (const std::string& body : bodies) {
        out.push_back(dir / (events.stem().string() + "-" + std::to_string(out.size()) + ".events"));
        orvell_testing::spill(out.back(), "# EVEMU 1.3\n# one stroke of " + events.filename().string() + "\n" + body);
    }
    return out;
}

// The first matching line counts. A missing key and a key with nothing after the "=" both give an
// empty string.
std::string value_of(const std::string& text, const std::string& key) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.starts_with(key + "=")) return line.substr(key.size() + 1);
    return {};
}

::testing::AssertionResult Owner::start(const fs::path& dir, const std::string& size, int timeout_s) {
    socket = dir / "display.sock";
    glass = dir / "glass.png";
    ready = dir / "ready";
    log = dir / "owner.log";
    out = dir / "owner.out";
    std::vector<std::string> argv{VELMAR_TEST_OWNER, "--socket",     socket.string(),
                                  "--png",           glass.string(), "--ready",
                                  ready.string(),    "--timeout",    std::to_string(timeout_s)};
    if (!size.empty()) argv.insert(argv.end(), {"--size", size});
    if (!child.start(argv, {}, log, out)) return ::testing::AssertionFailure() << "no owner";
    // The fork alone says nothing about the owner being up; its ready file does. On a timeout the
    // owner's log is the failure's message.
    if (!within(orvell_testing::kGuard, [&] { return fs::exists(ready); }))
        return ::testing::AssertionFailure() << slurp(log);
    return ::testing::AssertionSuccess();
}

fs::path keep(const fs::path& glass, const std::string& name, const char* keep_in) {
    const fs::path to = glass.parent_path() / (name + ".png");
    std::error_code ec;
    fs::copy_file(glass, to, fs::copy_options::overwrite_existing, ec);
    // The second copy is made only when keep_in names a variable that is set. Copy errors end in
    // ec and are not reported, so the returned path does not prove that the file exists.
    if (const char* k = keep_in ? std::getenv(keep_in) : nullptr)
        fs::copy_file(glass, fs::path(k) / (name + ".png"), fs::copy_options::overwrite_existing, ec);
    return to;
}

}  // namespace velmar_ui::e2e
