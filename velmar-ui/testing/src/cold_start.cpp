/*
 * Times how long an app takes from its start to its first frame, against a bare floor program that
 * renders without a display owner, and can read the peak memory of both. Piped runs a program with
 * its standard output on a pipe and waits for lines there: "update " from the owner, "rendered"
 * from the floor. cold_start alternates the two programs, run after run, and Opening prepares the
 * testbed and scratch folder or, told --alone, becomes the floor itself. OwnedPlatform instead
 * keeps owner and platform in one process and counts the owner's updates after each draw.
 */
#include "velmar_ui/testing/cold_start.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>
#include <thread>

#include "orvell_testbed/testbed.h"
#include "orvell_testing/files.h"
#include "velmar_ui/testing/display_test_owner.h"

namespace velmar_ui::e2e::bench {

using namespace std::chrono_literals;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Sorts its own copy. An even count gives the upper of the two middle values, not their mean: 10,
// 20, 30, 40 gives 30. No values give 0.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void fail(const std::string& why) {
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, why.c_str());
    std::exit(1);
}

bool wait_for(const fs::path& p, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (!fs::exists(p)) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

Piped::Piped(const std::vector<std::string>& argv, const Env& env, const fs::path& err) {
    Exec exec(argv, env);
    int fds[2];
    // Close-on-exec keeps both pipe ends out of the program; the dup2 copy on its standard output
    // does not carry the flag and stays open.
    if (::pipe2(fds, O_CLOEXEC) != 0) fail("no pipe");
    pid_ = ::fork();
    if (pid_ < 0) fail("no fork");
    if (pid_ == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        const int sink = ::open(err.empty() ? "/dev/null" : err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (sink >= 0) ::dup2(sink, STDERR_FILENO);
        exec.run();
    }
    ::close(fds[1]);
    // With the parent's write end closed, a read reports the end of the stream once no process
    // holds the other end. Otherwise a dead program would only show as a timeout.
    out_ = fds[0];
}

Piped::~Piped() {
    // stop() and end_peak_mb() set pid_ to -1 after reaping, so a pid the kernel may have given
    // out again is not killed here.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
}

// Reads until a whole line begins with word. Lines passed over are used up, and what follows the
// match stays in buffer_ for the next call, so two waits for "update " see two different updates.
bool Piped::line_starting(const char* word, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    for (;;) {
        // Buffered lines are looked at before polling: the wanted one may have come in the same
        // chunk as the last match, with nothing more to read.
        for (auto nl = buffer_.find('\n'); nl != std::string::npos; nl = buffer_.find('\n')) {
            const std::string line = buffer_.substr(0, nl);
            buffer_.erase(0, nl + 1);
            if (line.starts_with(word)) return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{out_, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        char chunk[4096];
        const ssize_t n = ::read(out_, chunk, sizeof chunk);
        // The program closed its output or the read failed; a last line without a newline does not
        // count.
        if (n <= 0) return false;
        buffer_.append(chunk, static_cast<std::size_t>(n));
    }
}

// Throws away what was printed so far, without waiting, so that the next line_starting answers
// only to later output. At the end of the stream poll keeps reporting the pipe as ready, and the
// read of 0 ends the loop.
void Piped::drain() {
    pollfd p{out_, POLLIN, 0};
    char chunk[4096];
    while (::poll(&p, 1, 0) > 0)
        if (::read(out_, chunk, sizeof chunk) <= 0) break;
    buffer_.clear();
}

void Piped::stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    // SIGTERM gets one second to work, then SIGKILL, which cannot be ignored, lets the last
    // waitpid return.
    if (!within(
            1s, [&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, 5ms)) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
    }
    pid_ = -1;
}

double Piped::end_peak_mb(std::chrono::milliseconds limit) {
    if (pid_ <= 0) return -1;
    int status = 0;
    struct rusage usage {};
    // wait4 gives the resource usage along with the status, so the peak covers the program's whole
    // life, its teardown included. It can be had only once, at the reaping.
    const bool ended = within(
        limit, [&] { return ::wait4(pid_, &status, WNOHANG, &usage) == pid_; }, 5ms);
    if (!ended) {
        stop();
        return -1;
    }
    pid_ = -1;
    // A peak counts only for a clean exit with 0. For such a run, 204800 KiB are returned as 200.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return double(usage.ru_maxrss) / 1024.0;  // KiB
}

// The high-water mark must be read while the process lives: once it has exited its status file has
// no such line, and the result is 0.
double peak_mb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:")) return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

double cpu_ms(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The fields after the program's name, which may hold blanks and ")".
    const auto close = stat.rfind(')');
    // Searching for the last ")" keeps a name such as "a) b" from shifting the fields.
    if (close == std::string::npos) return -1;
    std::istringstream fields(stat.substr(close + 1));
    std::string state, skip;
    fields >> state;
    // A zombie still has a stat file, but it is at an end, not at rest, so it counts as gone.
    if (state.empty() || state == "Z" || state == "X") return -1;
    for (int i = 0; i < 10; ++i) fields >> skip;  // ppid to cmajflt
    // Its own time and that of the children it has waited for: a program
    // waiting on a helper is not at rest until the helper's work is in.
    double user = 0, system = 0, children_user = 0, children_system = 0;
    if (!(fields >> user >> system >> children_user >> children_system)) return -1;
    // The kernel counts in clock ticks: at 100 a second, 25 ticks are 250 ms.
    return (user + system + children_user + children_system) * 1000.0 / double(::sysconf(_SC_CLK_TCK));
}

namespace {

// The CPU time of the process and of the children it runs now (a helper
// whose work it waits for; an engine it keeps, idle, does not count).
double cpu_with_children_ms(pid_t pid, bool children) {
    double total = cpu_ms(pid);
    if (total < 0 || !children) return total;
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream children(task.path() / "children");
        // A child that ends between the listing and the reading gives -1, which must not be taken
        // off the total.
        for (pid_t child = 0; children >> child;) total += std::max(0.0, cpu_ms(child));
    }
    return total;
}

}  // namespace

// Rest means that the CPU time grew by no more than slack since the mark, for as long as quiet.
// Small steps add up because the mark stays put: with a slack of 10, readings of 304, 308 and 312
// after a mark of 300 move it at the third and start the quiet time anew. False when the process
// ends or the limit passes.
bool wait_for_rest(pid_t pid, bool children, std::chrono::milliseconds quiet, std::chrono::milliseconds limit,
                   std::chrono::milliseconds slack) {
    const auto end = Clock::now() + limit;
    double mark = cpu_with_children_ms(pid, children);
    auto since = Clock::now();
    while (mark >= 0 && Clock::now() < end) {
        std::this_thread::sleep_for(50ms);
        const double now = cpu_with_children_ms(pid, children);
        if (now < 0) return false;
        if (now - mark > double(slack.count())) {
            mark = now;
            since = Clock::now();
        } else if (Clock::now() - since >= quiet) {
            return true;
        }
    }
    return false;
}

void say_rendered() {
    std::printf("rendered\n");
    std::fflush(stdout);
    // Held at rest after its frame for a benchmark that reads its peak
    // memory, until it is told to stop: its own teardown (the toolkit's,
    // Qt's) would otherwise add to the peak it leaves behind.
    if (const char* hold = std::getenv(kHoldAfterFrame); hold && std::string_view(hold) == "1")
        for (;;) ::pause();
}

FloorHost::FloorHost(int width, int height, const std::string& log_tag)
    : frame(velmar_ui::frame::white_pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height))) {
    velmar_ui::toolkit::HostOptions options;
    options.width = width;
    options.height = height;
    options.log_tag = log_tag;
    auto made = velmar_ui::toolkit::Host::create(options);
    if (!made) fail(made.error().text());
    host = std::move(*made);
    // The last number is the row stride, in pixels: the rows follow one another without padding.
    if (!host->attach_frame({frame.data(), width, height, width})) fail("the frame would not attach");
}

int FloorHost::first_frame() {
    host->process();
    if (!host->render()) return 1;
    say_rendered();
    return 0;
}

ColdStart cold_start(const fs::path& dir, int runs, const ColdStartRun& run) {
    const std::string self = fs::canonical("/proc/self/exe").string();
    ColdStart c;
    for (int i = 0; i < runs; ++i) {
        const fs::path socket = dir / "display.sock", ready = dir / "ready";
        // Files left by the run before would make wait_for return before the new owner listens.
        fs::remove(ready);
        fs::remove(socket);
        {
            std::vector<std::string> argv{VELMAR_TEST_OWNER, "--socket", socket.string(), "--ready", ready.string(),
                                          "--timeout",       "60"};
            if (!run.size.empty()) argv.insert(argv.end(), {"--size", run.size});
            Piped owner(argv);
            if (!wait_for(ready, 10s)) fail("the test owner did not start");
            Env env = run.env;
            env.emplace_back("ORVELL_DISPLAY_SOCKET", socket.string());
            // Taken before the fork, so the time holds process creation, loading and the first
            // frame up to the owner's line.
            const auto t0 = Clock::now();
            {
                Piped app(run.app, env, dir / "app.log");
                if (!owner.line_starting("update ", 30s)) {
                    // fail leaves through std::exit, which does not destroy local objects, so both
                    // programs are stopped by hand first.
                    app.stop();
                    owner.stop();
                    fail("no first frame from " + run.app.front() + ":\n" + orvell_testing::slurp(dir / "app.log"));
                }
                // Recorded before the wait for rest, which would otherwise count as start-up time.
                c.app.push_back(ms(Clock::now() - t0));
                if (run.peaks) {
                    const auto limit =
                        run.rest_may_fail ? std::chrono::milliseconds(20s) : std::chrono::milliseconds(60s);
                    if (wait_for_rest(app.pid(), run.rest_with_children, 1000ms, limit)) {
                        c.app_peak.push_back(peak_mb(app.pid()));
                    } else if (!run.rest_may_fail) {
                        app.stop();
                        owner.stop();
                        fail(run.app.front() + " did not come to rest after its first frame:\n" +
                             orvell_testing::slurp(dir / "app.log"));
                    }
                }
            }
            owner.stop();
        }
        if (run.between) {
            const auto t0 = Clock::now();
            run.between();
            c.between.push_back(ms(Clock::now() - t0));
        }
        const auto t0 = Clock::now();
        Env floor_env = run.env;
        if (run.peaks) floor_env.emplace_back(kHoldAfterFrame, "1");
        // Without a floor program of its own the benchmark runs itself again with --alone, which
        // Opening's constructor answers.
        Piped peer(run.floor.empty() ? std::vector<std::string>{self, "--alone"} : run.floor, floor_env);
        if (!peer.line_starting("rendered", 30s)) fail("the floor of " + run.app.front() + " did not render");
        c.floor.push_back(ms(Clock::now() - t0));
        // kHoldAfterFrame keeps the peer paused after "rendered", so there is still a live process
        // to read.
        if (run.peaks) c.floor_peak.push_back(peak_mb(peer.pid()));
    }
    return c;
}

void print_cold_start(const ColdStart& c, const char* app, const char* floor) {
    std::printf("  %-26s %8.1f ms\n", app, c.app_ms());
    std::printf("  %-26s %8.1f ms\n", floor, c.floor_ms());
    std::printf("  %-26s %8.2f\n", "ratio app / alone", c.ratio());
}

Opening::Opening(int argc, char** argv, const std::string& name,
                 const std::function<int(const std::string& arg)>& alone, int runs) {
    // Comes before the testbed is set up, so that the floor's time holds none of that work.
    if (alone && argc >= 2 && std::strcmp(argv[1], "--alone") == 0) std::exit(alone(argc > 2 ? argv[2] : ""));
    orvell_testbed::ensure_preload(argv);
    testbed_ = std::make_unique<orvell_testbed::Testbed>("remarkable2");
    if (!testbed_->ok()) fail(testbed_->error());
    // A first argument that is not a number reads as 0 and is raised to one run.
    runs_ = argc > 1 ? std::max(1, std::atoi(argv[1])) : runs;
    std::string scratch = "/tmp/" + name + "-bench-XXXXXX";
    if (!::mkdtemp(scratch.data())) fail("no scratch folder");
    dir_ = scratch;
}

Opening::~Opening() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

OwnedPlatform::OwnedPlatform(const fs::path& socket, const std::string& log_tag) {
    // Before the owner's thread starts: a variable set while another thread
    // reads the environment can move and free the table under it.
    ::setenv("ORVELL_DISPLAY_SOCKET", socket.c_str(), 1);
    auto owner = display::TestOwner::start(socket);
    if (!owner) fail(owner.error().text());
    owner_ = std::move(*owner);
    auto platform = velmar_ui::toolkit::AppPlatform::open({.log_tag = log_tag});
    if (!platform) fail(platform.error().text());
    platform_ = std::move(*platform);
    // Updates sent while the platform opened are counted in, so that acknowledged() waits for the
    // next one and is not satisfied by an old one.
    updates_ = owner_->updates().size();
}

OwnedPlatform::~OwnedPlatform() {
    // The platform's panel is the owner's client: it goes first.
    platform_.reset();
}

void OwnedPlatform::sent(bool full) {
    auto drawn = platform_->draw(full);
    if (!drawn || !*drawn) fail("nothing was drawn");
    acknowledged();
}

void OwnedPlatform::acknowledged() {
    // The count goes up by one for each call, so every draw needs exactly one acknowledgement;
    // sent() already includes it.
    if (!owner_->wait_for_updates(++updates_, 5s)) fail("the owner saw no update");
}

double OwnedPlatform::last_rows() const {
    const auto shown = owner_->updates();
    return shown.empty() ? 0.0 : static_cast<double>(shown.back().region.height);
}

}  // namespace velmar_ui::e2e::bench
