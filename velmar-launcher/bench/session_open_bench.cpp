// A book opened from slate-session, beside velmar-reader started alone, in
// the same run, on the reMarkable 2 testbed:
//
// - OpenBook: the session as display owner (the stand-in vendor bridge),
//   recorded taps on "My Library" and the first book row; from the session
//   taking the request ("slate-session: opening ...") until the reader it
//   started says its first frame is on the session's owner. Against
//   velmar-reader started alone on velmar-test-owner with the same book,
//   from its start until the same line.
// - IdleInFront: the session's CPU time and wake-ups (context switches)
//   over 10 s while the reader idles in front of it, against
//   velmar-test-owner's while it serves the same reader idling alone: both
//   do the owner's work; the session also keeps its power socket and child
//   watch.
//
// Both ways read the programs' own lines as they are written (polled every
// millisecond), so each is measured the same way. The ratios are printed at
// the end. Not run by ctest. Runs as root or in a user namespace: the
// session's fixed /run paths are kept in a private /run of this process.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Env = std::vector<std::pair<std::string, std::string>>;

const fs::path kTestdata = ORVELL_TESTDATA;
fs::path g_dir;
double g_open_session = 0, g_open_reader = 0, g_spawn_session = 0, g_spawn_reader = 0;
double g_cpu_session = 0, g_cpu_owner = 0, g_wakes_session = 0, g_wakes_owner = 0;

std::string slurp(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool write_file(const fs::path& p, const std::string& text) {
    std::ofstream out(p);
    out << text;
    return static_cast<bool>(out);
}

// This process and what it starts get a /run of their own.
bool private_run() {
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWNS) != 0) {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
        write_file("/proc/self/setgroups", "deny");
        write_file("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
        write_file("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
    }
    return ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount("tmpfs", "/run", "tmpfs", 0, "mode=0755") == 0;
}

// A program in a process group of its own, its output in two files.
class Program {
public:
    Program(const fs::path& dir, const std::vector<std::string>& argv, const Env& env)
        : out_(dir / "out.txt"), err_(dir / "err.txt") {
        fs::create_directories(dir);
        const int o = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const int e = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setpgid(0, 0);
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            const int null = ::open("/dev/null", O_RDONLY);
            ::dup2(null, 0);
            ::dup2(o, 1);
            ::dup2(e, 2);
            for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
            std::vector<char*> a;
            for (const auto& s : argv) a.push_back(::strdup(s.c_str()));
            a.push_back(nullptr);
            ::execv(a[0], a.data());
            ::_exit(127);
        }
        ::setpgid(pid_, pid_);
        ::close(o);
        ::close(e);
    }
    ~Program() {
        ::kill(-pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    pid_t pid() const { return pid_; }
    // The moment the text was first seen in the output (standard output, or
    // standard error), or none within the limit.
    std::optional<Clock::time_point> seen(const std::string& text, bool err, std::chrono::seconds limit = 60s) const {
        const auto end = Clock::now() + limit;
        while (Clock::now() < end) {
            if (slurp(err ? err_ : out_).find(text) != std::string::npos) return Clock::now();
            std::this_thread::sleep_for(1ms);
        }
        return std::nullopt;
    }
    std::string err() const { return slurp(err_); }

private:
    fs::path out_, err_;
    pid_t pid_ = -1;
};

// CPU seconds (from the scheduler's own count, in nanoseconds) and context
// switches of a process so far.
struct Use {
    double cpu = 0;
    long switches = 0;
};

std::optional<Use> use_of(pid_t pid) {
    std::istringstream sched(slurp("/proc/" + std::to_string(pid) + "/schedstat"));
    double ns = 0;
    if (!(sched >> ns)) return std::nullopt;
    Use u;
    u.cpu = ns / 1e9;
    std::istringstream status(slurp("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("voluntary_ctxt_switches:") || line.starts_with("nonvoluntary_ctxt_switches:"))
            u.switches += std::stol(line.substr(line.find(':') + 1));
    }
    return u;
}

// The difference over `span`.
std::optional<Use> use_over(pid_t pid, std::chrono::seconds span) {
    const auto before = use_of(pid);
    std::this_thread::sleep_for(span);
    const auto after = use_of(pid);
    if (!before || !after) return std::nullopt;
    return Use{after->cpu - before->cpu, after->switches - before->switches};
}

const Env& reader_env() {
    static const Env env = {{"VELMAR_READER_FONTS", (g_dir / "fonts").string()},
                            {"VELMAR_READER_DATA", CRENGINE_DATA_DIR},
                            {"VELMAR_READER_CARD_FONTS", (g_dir / "card").string()},
                            {"VELMAR_READER_STATE_DIR", (g_dir / "state").string()},
                            {"VELMAR_READER_NO_CACHE", "1"}};
    return env;
}

std::vector<std::string> on_testbed(std::vector<std::string> argv, const std::vector<std::string>& plays = {}) {
    std::vector<std::string> full = {(kTestdata / "devices/run").string(), "remarkable2"};
    for (const auto& p : plays) full.insert(full.end(), {"--play", p});
    full.push_back("--");
    full.insert(full.end(), argv.begin(), argv.end());
    return full;
}

bool make_world() {
    char tmpl[] = "/tmp/slate-session-open-bench-XXXXXX";
    if (!::mkdtemp(tmpl)) return false;
    g_dir = tmpl;
    for (const char* d : {"root/books", "root/run", "root/bin", "prefs", "fonts", "card", "state", "standins"})
        fs::create_directories(g_dir / d);
    fs::copy_file(kTestdata / "books/small.epub", g_dir / "root/books/small.epub");
    fs::create_symlink(VELMAR_READER_PROGRAM, g_dir / "root/bin/velmar-reader");
    // A device already set up: the session starts on Home.
    write_file(g_dir / "prefs/home.conf", "setup-done=on\n");
    const fs::path face = "/usr/share/fonts/truetype/noto/NotoSerif-Regular.ttf";
    if (!fs::exists(face)) return false;
    fs::create_symlink(face, g_dir / "fonts" / face.filename());
    // Nothing the session starts may reach this machine's own services.
    for (const char* name : {"nmcli", "systemctl", "systemd-run"}) {
        const fs::path p = g_dir / "standins" / name;
        write_file(p, "#!/bin/sh\nexit 1\n");
        fs::permissions(p, fs::perms::owner_all);
    }
    const std::string path = (g_dir / "standins").string() + ":" + std::getenv("PATH");
    ::setenv("PATH", path.c_str(), 1);
    // "My Library" on the navigation bar, then the first book row.
    const std::string taps = "python3 '" + (kTestdata / "devices/generate.py").string() +
                             "' --session-touches remarkable2 '" + (g_dir / "taps.events").string() +
                             "' 474,1616 500,441";
    return std::system(taps.c_str()) == 0;
}

struct Opened {
    double seconds = 0;
    // Of which before the reader's first line: the start of its process
    // (and, from the session, the hand-over screen drawn first).
    double to_first_line = 0;
    std::optional<Use> idle;
};

// The session on the testbed: the taps' request taken until the reader's
// first frame on the session's owner; then, when asked, its use while the
// reader idles in front.
std::optional<Opened> open_in_session(int run, bool idle) {
    std::error_code ec;
    fs::remove_all("/run/orvell-startup", ec);
    fs::remove(g_dir / "root/run/package-ready", ec);
    Env env = {{"ORVELL_REMARKABLE_ROOT", (g_dir / "root").string()},
               {"ORVELL_VENDOR_BRIDGE", (kTestdata / "panel-bridge/fake-panel-bridge").string()},
               {"VELMAR_PREFS_DIR", (g_dir / "prefs").string()},
               {"ORVELL_SESSION_SETTLE_SECONDS", "1"}};
    env.insert(env.end(), reader_env().begin(), reader_env().end());
    Program session(g_dir / ("session-" + std::to_string(run)),
                    on_testbed({SLATE_SESSION_PROGRAM}, {"touch=" + (g_dir / "taps.events").string()}), env);
    const auto asked = session.seen("slate-session: opening ", false);
    if (!asked) return std::nullopt;
    const auto first = session.seen("velmar-reader: ", true);
    const auto drawn = session.seen("velmar-reader: first frame on the glass ", true);
    if (!first || !drawn) return std::nullopt;
    Opened o{std::chrono::duration<double>(*drawn - *asked).count(),
             std::chrono::duration<double>(*first - *asked).count(), std::nullopt};
    if (idle) {
        // The reader's own work after its first frame is left to settle.
        std::this_thread::sleep_for(2s);
        const std::string pid = slurp(g_dir / "root/run/package-ready");
        if (pid.empty()) return std::nullopt;
        o.idle = use_over(std::stoi(pid), 10s);
        if (!o.idle) return std::nullopt;
    }
    return o;
}

// The reader alone on the test owner: from the moment it is started until
// its first frame; then, when asked, the owner's use while it idles.
std::optional<Opened> open_alone(int run, bool idle) {
    const fs::path dir = g_dir / ("alone-" + std::to_string(run));
    const fs::path sock = dir / "owner.sock", ready = dir / "ready";
    Program owner(dir / "owner", {VELMAR_TEST_OWNER, "--socket", sock.string(), "--ready", ready.string()}, {});
    for (int i = 0; i < 1000 && !fs::exists(ready); ++i) std::this_thread::sleep_for(5ms);
    if (!fs::exists(ready)) return std::nullopt;
    Env env = reader_env();
    env.emplace_back("ORVELL_DISPLAY_SOCKET", sock.string());
    env.emplace_back("VELMAR_OPEN", (g_dir / "root/books/small.epub").string());
    // The line marks the start as the session's "opening" line does.
    Program reader(dir / "reader", on_testbed({"/bin/sh", "-c", "echo started; exec \"$0\"", VELMAR_READER_PROGRAM}),
                   env);
    const auto started = reader.seen("started", false);
    if (!started) return std::nullopt;
    const auto first = reader.seen("velmar-reader: ", true);
    const auto drawn = reader.seen("velmar-reader: first frame on the glass ", true);
    if (!first || !drawn) return std::nullopt;
    Opened o{std::chrono::duration<double>(*drawn - *started).count(),
             std::chrono::duration<double>(*first - *started).count(), std::nullopt};
    if (idle) {
        std::this_thread::sleep_for(2s);
        o.idle = use_over(owner.pid(), 10s);
        if (!o.idle) return std::nullopt;
    }
    return o;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The two ways in turn, so that both meet the same load.
void BM_OpenBook(benchmark::State& state) {
    int run = 0;
    std::vector<double> session, reader, spawn_s, spawn_r;
    for (auto _ : state) {
        const auto s = open_in_session(run, false);
        const auto r = open_alone(run++, false);
        if (!s || !r) {
            state.SkipWithError("no first frame of the reader");
            return;
        }
        session.push_back(s->seconds);
        reader.push_back(r->seconds);
        spawn_s.push_back(s->to_first_line);
        spawn_r.push_back(r->to_first_line);
        state.SetIterationTime(s->seconds);
    }
    g_open_session = median(session);
    g_open_reader = median(reader);
    g_spawn_session = median(spawn_s);
    g_spawn_reader = median(spawn_r);
    state.counters["session_ms"] = g_open_session * 1e3;
    state.counters["alone_ms"] = g_open_reader * 1e3;
}

void BM_IdleInFront(benchmark::State& state) {
    int run = 100;
    std::vector<double> cpu_s, cpu_o, wakes_s, wakes_o;
    for (auto _ : state) {
        const auto s = open_in_session(run, true);
        const auto r = open_alone(run++, true);
        if (!s || !r || !s->idle || !r->idle) {
            state.SkipWithError("no idle span was measured");
            return;
        }
        cpu_s.push_back(s->idle->cpu);
        cpu_o.push_back(r->idle->cpu);
        wakes_s.push_back(static_cast<double>(s->idle->switches));
        wakes_o.push_back(static_cast<double>(r->idle->switches));
        state.SetIterationTime(s->idle->cpu);
    }
    g_cpu_session = median(cpu_s);
    g_cpu_owner = median(cpu_o);
    g_wakes_session = median(wakes_s);
    g_wakes_owner = median(wakes_o);
    state.counters["session_cpu_ms"] = g_cpu_session * 1e3;
    state.counters["owner_cpu_ms"] = g_cpu_owner * 1e3;
    state.counters["session_switches"] = g_wakes_session;
    state.counters["owner_switches"] = g_wakes_owner;
}

}  // namespace

BENCHMARK(BM_OpenBook)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_IdleInFront)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (!private_run()) {
        std::fprintf(stderr, "no private /run could be made here (a mount namespace is needed)\n");
        return 1;
    }
    if (!make_world()) {
        std::fprintf(stderr, "the benchmark's world could not be made (fonts-noto-core, python3)\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    if (g_open_session > 0 && g_open_reader > 0)
        std::printf(
            "a book to the reader's first frame (medians): from the session %.0f ms, the reader alone %.0f ms, "
            "ratio %.2f\n",
            g_open_session * 1e3, g_open_reader * 1e3, g_open_session / g_open_reader);
    if (g_open_session > 0 && g_open_reader > 0)
        std::printf("  of which before the reader's first line: from the session %.0f ms, alone %.0f ms\n",
                    g_spawn_session * 1e3, g_spawn_reader * 1e3);
    if (g_cpu_owner > 0 || g_cpu_session > 0)
        std::printf(
            "10 s with the reader idle in front (medians): session %.0f ms CPU and %.0f switches, test owner "
            "%.0f ms CPU and %.0f switches, CPU ratio %s\n",
            g_cpu_session * 1e3, g_wakes_session, g_cpu_owner * 1e3, g_wakes_owner,
            g_cpu_owner > 0 ? std::to_string(g_cpu_session / g_cpu_owner).c_str() : "n/a (owner 0 ms)");
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(g_dir, ec);
    return 0;
}
