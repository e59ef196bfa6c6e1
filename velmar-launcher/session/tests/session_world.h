// slate-session as the service starts it, on the umockdev testbeds: the
// test's world (a mount namespace of its own with an empty /run, the
// install root, stand-ins for this machine's own services), the program
// under the device's runner and `slate-session --shot`. Each test runs in a
// process of its own (ctest runs them one by one), since the namespace is
// the process's.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "orvell_testing/files.h"
#include "orvell_testing/process.h"
#include "standins.h"
#include "orvell_testing/wait.h"

namespace session_world {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Env = std::vector<std::pair<std::string, std::string>>;

inline const fs::path kSession = SLATE_SESSION_PROGRAM;
inline const fs::path kTestdata = ORVELL_TESTDATA;
inline const fs::path kBridge = kTestdata / "panel-bridge/fake-panel-bridge";

// How long a test waits for a line or an ending: far past a healthy run on a
// loaded machine, far inside the test's time limit.
constexpr auto kPatience = 40s;

inline bool write_file(const std::string& path, const std::string& text) {
    std::ofstream out(path);
    out << text;
    return static_cast<bool>(out);
}

// The test process moves into a mount namespace of its own (a user
// namespace too when it is not root) with a fresh /run; every program it
// starts from here on sees the same.
inline bool private_run(std::string* why) {
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWNS) != 0) {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            *why = std::string("no mount namespace here: ") + std::strerror(errno);
            return false;
        }
        write_file("/proc/self/setgroups", "deny");
        write_file("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
        write_file("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
    }
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", "/run", "tmpfs", 0, "mode=0755") != 0) {
        *why = std::string("cannot mount a private /run: ") + std::strerror(errno);
        return false;
    }
    return true;
}

// The children of this process that outlived their parent land here (the
// boot capture is left to end on its own); tests end them by number.
inline std::vector<pid_t> own_children() {
    std::vector<pid_t> out;
    std::ifstream in("/proc/self/task/" + std::to_string(::getpid()) + "/children");
    pid_t p;
    while (in >> p) out.push_back(p);
    return out;
}

// The processes whose command line names a file under `dir` (a program
// copied into a test's install root, a daemon told its files there), this
// process aside. Read from the command line, not the executable: under an
// emulator the executable is the emulator's.
inline std::vector<pid_t> processes_naming(const fs::path& dir) {
    std::vector<pid_t> out;
    std::string prefix = dir.string();
    if (prefix.empty()) return out;
    if (!prefix.ends_with('/')) prefix += '/';
    std::error_code ec;
    for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = std::stoi(name);
        if (pid == ::getpid()) continue;
        std::ifstream in(it->path() / "cmdline", std::ios::binary);
        std::string arg;
        while (std::getline(in, arg, '\0')) {
            if (arg.starts_with(prefix)) {
                out.push_back(pid);
                break;
            }
        }
    }
    return out;
}

// A program under the device's runner, its output in files. It leads a
// session of its own, as a program its init starts does: the kernel then
// shares the processor between it and the other work on the machine as a
// whole (each session its share), and the background children it lowers to
// nice 19 compete only with it, as on a device, not with every busy process
// of the test's own session. It dies with the test.
class Program {
public:
    Program(const fs::path& dir, const std::vector<std::string>& argv, const Env& env, const fs::path& cwd = {})
        : out_(dir / "out.txt"), err_(dir / "err.txt") {
        // Emptied before the start, so nothing an earlier run wrote is read
        // as this one's.
        const int o = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const int e = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setsid();
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            const int null = ::open("/dev/null", O_RDONLY);
            ::dup2(o, 1);
            ::dup2(e, 2);
            ::dup2(null, 0);
            for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
            if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
            std::vector<char*> a;
            for (const auto& s : argv) a.push_back(::strdup(s.c_str()));
            a.push_back(nullptr);
            ::execv(a[0], a.data());
            ::_exit(127);
        }
        ::close(o);
        ::close(e);
    }
    ~Program() {
        if (!status_) {
            // The group, and the child itself in case it has not yet made
            // its session (and so its group).
            ::kill(-pid_, SIGKILL);
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    std::string out() const { return orvell_testing::slurp(out_); }
    std::string err() const { return orvell_testing::slurp(err_); }
    // Waits until standard output holds the text (false when the program
    // ended or the time ran out first).
    bool says(const std::string& text, std::chrono::milliseconds limit = kPatience) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (out().find(text) != std::string::npos) return true;
            if (ended()) return out().find(text) != std::string::npos;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
    bool ended() {
        if (status_) return true;
        int st = 0;
        if (::waitpid(pid_, &st, WNOHANG) == pid_) {
            status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            return true;
        }
        return false;
    }
    std::optional<int> wait(std::chrono::milliseconds limit = kPatience) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!ended() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
        return status_;
    }
    // SIGTERM to the runner, which hands it to the session.
    std::optional<int> stop() {
        ::kill(pid_, SIGTERM);
        return wait();
    }

private:
    fs::path out_, err_;
    pid_t pid_ = -1;
    std::optional<int> status_;
};

inline std::vector<std::string> on(const std::string& device, std::vector<std::string> argv,
                                   const std::vector<std::string>& plays = {},
                                   const std::vector<std::string>& plugs = {}) {
    std::vector<std::string> full = {(kTestdata / "devices/run").string(), device};
    for (const auto& p : plugs) full.insert(full.end(), {"--plug", p});
    for (const auto& p : plays) full.insert(full.end(), {"--play", p});
    full.push_back("--");
    full.insert(full.end(), argv.begin(), argv.end());
    return full;
}

// Every page the session said it showed ("screen: ..." lines), in order.
inline std::vector<std::string> pages_said(const std::string& out) {
    std::vector<std::string> seen;
    static const std::regex line("screen: ([a-z-]+)\n");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it)
        seen.push_back((*it)[1].str());
    return seen;
}

inline int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// One test's world: the namespace, the install root with its folders, the
// stand-ins for this machine's own services, and the session's environment.
class SessionWorld : public ::testing::Test {
protected:
    void SetUp() override {
        if (!orvell_testing::have("umockdev-run")) GTEST_SKIP() << "umockdev is not installed";
        std::string why;
        if (!private_run(&why)) GTEST_SKIP() << why;
        // A boot capture left running by an ended session lands here.
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        root = dir.path / "root";
        fs::create_directories(root / "books");
        fs::create_directories(root / "run");
        fs::create_directories(dir.path / "prefs");
        // A device already set up: start-up shows Home. (A fresh one, with
        // no home.conf, starts the first-run setup.)
        write_file((dir.path / "prefs/home.conf").string(), "setup-done=on\n");
        standins_ = std::make_unique<standins::OnPath>(dir.path / "standins");
        standins_->add("nmcli", "exit 8");
        standins_->add("systemctl", "exit 1");
        standins_->add("systemd-run", "exit 1");
        env = {{"ORVELL_REMARKABLE_ROOT", root.string()},
               {"ORVELL_VENDOR_BRIDGE", kBridge.string()},
               {"FAKE_BRIDGE_LOG", (dir.path / "bridge.log").string()},
               {"VELMAR_PREFS_DIR", (dir.path / "prefs").string()},
               {"ORVELL_SESSION_SETTLE_SECONDS", "1"}};
    }
    void TearDown() override {
        for (pid_t p : own_children()) {
            ::kill(p, SIGKILL);
            ::waitpid(p, nullptr, 0);
        }
        // What left the process tree (a daemon that detached itself, when
        // this process could not be made their subreaper, as under an
        // emulator) is found by the files it was told about, and ended too.
        (void)orvell_testing::within(orvell_testing::kGuard, [&] {
            const auto left = processes_naming(dir.path);
            for (pid_t p : left) ::kill(p, SIGKILL);
            return left.empty();
        });
    }
    Program session(const std::string& device, const std::vector<std::string>& plays = {}, const Env& extra = {},
                    const std::vector<std::string>& plugs = {}) {
        Env all = env;
        all.insert(all.end(), extra.begin(), extra.end());
        return Program(dir.path, on(device, {kSession.string()}, plays, plugs), all);
    }
#ifdef TESTBED_DRIVE_PROGRAM
    // The session on a testbed whose touch node is written only when the
    // test taps (testbed-drive), so that each tap can wait for what the one
    // before brought.
    Program driven(const std::string& device, const Env& extra = {}, const std::vector<std::string>& plugs = {}) {
        control_ = dir.path / "control";
        driven_device_ = device;
        (void)::mkfifo(control_.c_str(), 0600);
        Env all = env;
        all.insert(all.end(), extra.begin(), extra.end());
        std::vector<std::string> argv = {TESTBED_DRIVE_PROGRAM, device, control_.string()};
        for (const auto& p : plugs) argv.insert(argv.end(), {"--plug", p});
        argv.insert(argv.end(), {"--", kSession.string()});
        return Program(dir.path, argv, all);
    }
    // An event file of the test's own written into a role's node now.
    bool send(const std::string& role, const fs::path& events) {
        const int fd = ::open(control_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return false;
        const std::string line = role + " " + events.string() + "\n";
        const bool sent = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
        ::close(fd);
        return sent;
    }
    // One stroke (a window point "x,y", or points "x,y;x,y;..." of a drag)
    // on the glass of the driven session's device, now; several strokes
    // ("x,y x,y ...") go in one file, `gap` seconds apart.
    bool tap(const std::string& stroke, double gap = 0.05) {
        const fs::path file = dir.path / ("stroke-" + std::to_string(strokes_++) + ".events");
        std::string strokes;
        for (std::size_t at = 0; at < stroke.size();) {
            const std::size_t end = std::min(stroke.find(' ', at), stroke.size());
            if (end > at) strokes += " " + orvell_testing::sh(stroke.substr(at, end - at));
            at = end + 1;
        }
        if (!orvell_testing::run("python3 " + orvell_testing::sh((kTestdata / "devices/generate.py").string()) +
                                 " --session-touches --gap " + std::to_string(gap) + " " + driven_device_ + " " +
                                 orvell_testing::sh(file.string()) + strokes))
            return false;
        return send("touch", file);
    }
#endif
    // `slate-session --shot` in this namespace: its status and output.
    std::pair<int, std::string> shot(const std::vector<std::string>& args = {"--shot"}) {
        const fs::path sub = dir.path / ("shot-" + std::to_string(shots_++));
        fs::create_directories(sub);
        std::vector<std::string> argv = {kSession.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        Program p(sub, argv, {});
        const auto status = p.wait();
        return {status.value_or(-1), p.out() + p.err()};
    }

    orvell_testing::TempDir dir;
    fs::path root;
    Env env;
    std::unique_ptr<standins::OnPath> standins_;
    int asks_ = 0;

private:
    int shots_ = 0;
    int strokes_ = 0;
    fs::path control_;
    std::string driven_device_ = "remarkable2";
};

}  // namespace session_world
