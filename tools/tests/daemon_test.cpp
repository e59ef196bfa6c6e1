// The entry: the command line and the client verbs against the real /proc,
// the real program run as a daemon, and passes of the main loop on the
// simulated clock.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

#include "orvell_testing/process.h"
#include "powerd_fixture.h"
#include "tool_run.h"
#include "orvell_testing/wait.h"

namespace {

using orvell_testing::sh;
using powerd_test::Tree;

std::string powerd_bin() {
    const char* p = std::getenv("VELMAR_POWERD");
    return p ? p : ORVELL_BINARY_DIR "/tools/velmar-powerd";
}

struct Ran {
    int status;
    std::string out;
};

Ran run(const std::string& args) {
    std::string cmd = sh(powerd_bin()) + " " + args + " 2>&1; echo \"rc=$?\"";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    auto at = out.rfind("rc=");
    return {std::stoi(out.substr(at + 3)), out.substr(0, at)};
}

bool wait_for(const std::function<bool()>& ok) { return orvell_testing::within(orvell_testing::kGuard, ok); }

TEST(CommandLine, DumpConfigPathComesOnlyFromRightAfterIt) {
    Tree tree;
    tree.put("/power.conf", "idle_minutes=3\n");
    std::string conf = sh(tree.at("/power.conf").string());
    auto r = run("-c " + conf + " --dump-config");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("idle_minutes=10\n"), std::string::npos);
    r = run("sleep --dump-config " + conf);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.substr(0, 30), "idle_minutes=3\npower_off_minut");
}

TEST(CommandLine, VerbsAndBadArguments) {
    auto r = run("-n sleep");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out.substr(0, 37), "powerd: unexpected argument: sleep\nve");
    r = run("nap");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out.substr(0, 36), "powerd: there is no verb called nap\n");
    r = run("-Z");
    EXPECT_EQ(r.status, 2);
    r = run("-V");
    EXPECT_EQ(r.out, "velmar-powerd 0.6.3+remarkable\n");
}

TEST(ClientVerb, StalePidFilesNeverSignalAStranger) {
    Tree tree;
    std::string pidfile = tree.at("/run/powerd.pid").string();
    std::string log = sh(tree.at("/client.log").string());
    // A dead pid: the scan (of an empty copied /proc) finds nobody.
    tree.put("/run/powerd.pid", "999999999\n");
    auto r = run("sleep -r " + sh(tree.root().string()) + " -p " + sh(pidfile) + " -l " + log);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("powerd: " + pidfile + " names pid 999999999, which is not running any more"),
              std::string::npos);
    EXPECT_NE(r.out.find("powerd: no velmar-powerd is running, so there is nothing to ask"), std::string::npos);
    EXPECT_NE(r.out.find("powerd: to sleep the device by hand from here, run: pm suspend"), std::string::npos);
    EXPECT_NE(orvell_testing::slurp(tree.at("/client.log")).find("nothing to ask"), std::string::npos);

    // A live pid that is some other program, checked in the real /proc.
    pid_t stranger = fork();
    if (stranger == 0) {
        execl("/bin/sleep", "sleep", "30", (char*)nullptr);
        _exit(127);
    }
    ASSERT_TRUE(wait_for([&] {
        return orvell_testing::slurp("/proc/" + std::to_string(stranger) + "/cmdline").rfind("sleep", 0) == 0;
    }));
    tree.put("/run/powerd.pid", std::to_string(stranger) + "\n");
    // The tree's /proc holds the stranger's real entry and nothing else: the
    // scan that follows finds no velmar-powerd of another suite's.
    tree.own_process(stranger);
    r = run("reload -n -r " + sh(tree.root().string()) + " -p " + sh(pidfile) + " -l " + log);
    EXPECT_NE(r.out.find(pidfile + " names pid " + std::to_string(stranger) +
                         ", which is not velmar-powerd, so it is left alone"),
              std::string::npos);
    EXPECT_EQ(waitpid(stranger, nullptr, WNOHANG), 0);  // still running: nothing was sent to it
    kill(stranger, SIGTERM);
    waitpid(stranger, nullptr, 0);
}

// The real program as a daemon in the background: the pid file, the
// verbs, and a clean stop.
TEST(Daemon, RunsInTheBackgroundAndAnswersItsVerbs) {
    Tree tree;
    tree.put("/power.conf", "poll_seconds=1\ntransparent_idle=no\n");
    powerd_test::FakeNode node(tree.at("/dev/input/event0"));
    std::string pm_calls = tree.at("/pm.calls").string();
    std::string pm = tree.script("pm", "echo \"$*\" >> " + pm_calls);
    std::string pidfile = tree.at("/run/powerd.pid").string();
    std::string log = tree.at("/daemon.log").string();
    std::string common = "-r " + sh(tree.root().string()) + " -c " + sh(tree.at("/power.conf").string()) + " -i " +
                         sh(node.path.string()) + " -p " + sh(pidfile) + " -l " + sh(log) + " -m " + sh(pm) +
                         " -G '' -w '' -L ''";
    auto r = run("-B " + common);
    ASSERT_EQ(r.status, 0) << r.out;
    ASSERT_TRUE(wait_for([&] { return !orvell_testing::slurp(pidfile).empty(); }));
    int pid = std::stoi(orvell_testing::slurp(pidfile));
    // Whatever fails below, the daemon does not outlive the test.
    std::unique_ptr<void, std::function<void(void*)>> reap(reinterpret_cast<void*>(1), [pid](void*) {
        if (kill(pid, 0) == 0 &&
            orvell_testing::slurp("/proc/" + std::to_string(pid) + "/cmdline").find("velmar-powerd") !=
                std::string::npos)
            kill(pid, SIGKILL);
    });
    std::string cmdline = orvell_testing::slurp("/proc/" + std::to_string(pid) + "/cmdline");
    // Run through an emulator (the device build under qemu), /proc shows the
    // emulator in the daemon's place, and the verbs rightly leave it alone.
    if (cmdline.substr(0, cmdline.find('\0')) != powerd_bin() && cmdline.find(powerd_bin()) != std::string::npos)
        GTEST_SKIP() << "the daemon runs through an emulator: " << cmdline.substr(0, cmdline.find('\0'));
    EXPECT_EQ(cmdline.substr(0, cmdline.find('\0')), powerd_bin());
    ASSERT_TRUE(wait_for([&] { return orvell_testing::slurp(log).find("battery at start") != std::string::npos; }));

    // The verbs look in the tree's /proc, which holds this daemon's real
    // entry: should the pid file fail them, their scan finds no daemon of
    // another suite's to signal.
    tree.own_process(pid);
    const std::string verb_root = "-r " + sh(tree.root().string()) + " ";
    r = run("reload " + verb_root + "-p " + sh(pidfile) + " -l " + sh(tree.at("/client.log").string()));
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("asked velmar-powerd (pid " + std::to_string(pid) +
                         ", found by the pidfile) to reread its settings"),
              std::string::npos);
    EXPECT_TRUE(wait_for([&] { return orvell_testing::slurp(log).find("SIGHUP: rereading") != std::string::npos; }));

    r = run("sleep " + verb_root + "-p " + sh(pidfile) + " -l " + sh(tree.at("/client.log").string()));
    EXPECT_EQ(r.status, 0) << r.out;
    // pm's first call is "suspend --wake-in SECONDS", the power-off hour's
    // alarm: the seconds are read as a field (a prefix of digits would take
    // 30 or 36000 for the hour).
    EXPECT_TRUE(wait_for([&] {
        std::istringstream call(orvell_testing::slurp(pm_calls));
        std::string verb, option;
        long long seconds = 0;
        return call >> verb >> option >> seconds && call.peek() == '\n' && verb == "suspend" && option == "--wake-in" &&
               seconds > 0 && seconds <= 3600;
    })) << orvell_testing::slurp(pm_calls)
        << orvell_testing::slurp(log);

    kill(pid, SIGTERM);
    EXPECT_TRUE(wait_for([&] { return !std::filesystem::exists(pidfile); }));
    EXPECT_NE(orvell_testing::slurp(log).find("powerd: stopping after"), std::string::npos);
    EXPECT_EQ(orvell_testing::slurp(log).find("powerd: stopping after 0 event(s), 0 activity notice(s), 0 button "
                                              "suspend(s), 0 cover suspend(s), 1 requested suspend(s)"),
              orvell_testing::slurp(log).find("powerd: stopping after"));
}

// A process of the same user that asks the daemon to reread its settings a
// thousand times in a row (a reload, SIGHUP, each waited for until the file
// was read): the log keeps a hundred lines of each kind in ten seconds and
// the count of the rest, each reread written or counted, and a sleep asked
// right after is carried out.
TEST(Daemon, ARereadFloodIsCountedAndASleepAskedAfterItStillRuns) {
    Tree tree;
    tree.put("/power.conf", "poll_seconds=1\ntransparent_idle=no\n");
    powerd_test::FakeNode node(tree.at("/dev/input/event0"));
    std::string pm_calls = tree.at("/pm.calls").string();
    std::string pm = tree.script("pm", "echo \"$*\" >> " + pm_calls);
    std::string pidfile = tree.at("/run/powerd.pid").string();
    std::string log = tree.at("/daemon.log").string();
    const std::string conf = tree.at("/power.conf").string();
    auto r = run("-B -r " + sh(tree.root().string()) + " -c " + sh(conf) + " -i " + sh(node.path.string()) + " -p " +
                 sh(pidfile) + " -l " + sh(log) + " -m " + sh(pm) + " -G '' -w '' -L ''");
    ASSERT_EQ(r.status, 0) << r.out;
    ASSERT_TRUE(wait_for([&] { return !orvell_testing::slurp(pidfile).empty(); }));
    const int pid = std::stoi(orvell_testing::slurp(pidfile));
    std::unique_ptr<void, std::function<void(void*)>> reap(reinterpret_cast<void*>(1), [pid](void*) {
        if (kill(pid, 0) == 0 &&
            orvell_testing::slurp("/proc/" + std::to_string(pid) + "/cmdline").find("velmar-powerd") !=
                std::string::npos)
            kill(pid, SIGKILL);
    });
    ASSERT_TRUE(wait_for([&] { return orvell_testing::slurp(log).find("battery at start") != std::string::npos; }));

    // Each reread is seen as the file closed after reading.
    const int in = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(in, 0);
    ASSERT_GE(inotify_add_watch(in, conf.c_str(), IN_CLOSE_NOWRITE), 0);
    constexpr int kRereads = 1000;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kRereads; ++i) {
        ASSERT_EQ(kill(pid, SIGHUP), 0);
        pollfd pfd{in, POLLIN, 0};
        ASSERT_EQ(poll(&pfd, 1, 30000), 1) << "reread " << i << " never came";
        alignas(inotify_event) char buf[4096];
        ASSERT_GT(read(in, buf, sizeof buf), 0);
    }
    const auto elapsed = std::chrono::steady_clock::now() - t0;
    close(in);

    // The sleep is asked as the launcher asks it, by the verb. Through an
    // emulator (the device build under qemu) /proc shows the emulator in the
    // daemon's place and the verb rightly leaves it alone, so the signal the
    // verb sends is sent here instead.
    if (orvell_testing::emulator()) {
        EXPECT_EQ(kill(pid, SIGUSR1), 0);
    } else {
        tree.own_process(pid);
        r = run("sleep -r " + sh(tree.root().string()) + " -p " + sh(pidfile) + " -l " +
                sh(tree.at("/client.log").string()));
        EXPECT_EQ(r.status, 0) << r.out;
    }
    EXPECT_TRUE(wait_for([&] { return orvell_testing::slurp(pm_calls).starts_with("suspend --wake-in "); }))
        << orvell_testing::slurp(log);
    kill(pid, SIGTERM);
    EXPECT_TRUE(wait_for([&] { return !std::filesystem::exists(pidfile); }));

    const std::string said = orvell_testing::slurp(log);
    std::istringstream lines(said);
    long written = 0, counted = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("powerd: SIGHUP: rereading " + conf) != std::string::npos) ++written;
        const auto more = line.find(" more like this in the last ");
        if (more != std::string::npos && line.ends_with(": SIGHUP: rereading %s")) {
            const auto number = line.find("powerd: ") + 8;
            counted += std::stol(line.substr(number, more - number));
        }
    }
    const long windows = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count() / 10 + 2;
    EXPECT_EQ(written + counted, kRereads) << said.substr(0, 2000);
    EXPECT_LE(written, POWERD_REPEAT_BURST * windows);
    EXPECT_GT(counted, 0);
    EXPECT_NE(said.find("powerd: stopping after"), std::string::npos);
    // Each reread says seven lines, so a thousand would be some 1.6 MB and
    // set the log aside (at 256 KiB) again and again.
    EXPECT_LT(said.size(), static_cast<std::size_t>(POWERD_LOG_LIMIT));
    EXPECT_FALSE(std::filesystem::exists(log + ".1"));
}

// The pid file's going is how a caller knows the daemon is done, so by then
// the log is whole: the count of the lines held back, which only the stop
// writes, is in it. strace holds each unlink 300 ms after it took effect,
// so a pid file removed before the log was closed is seen gone while the
// count is still unwritten.
TEST(Daemon, ThePidfileGoesOnlyOnceTheLogIsWhole) {
    if (!orvell_testing::have("strace") ||
        !orvell_testing::run("strace -qq -o /dev/null -e inject=unlink,unlinkat:delay_exit=1 true"))
        GTEST_SKIP() << "strace cannot delay calls here";
    if (orvell_testing::emulator()) GTEST_SKIP() << "strace would trace the emulator";
    Tree tree;
    tree.put("/power.conf", "poll_seconds=1\ntransparent_idle=no\n");
    powerd_test::FakeNode node(tree.at("/dev/input/event0"));
    const std::string pidfile = tree.at("/run/powerd.pid").string();
    const std::string log = tree.at("/daemon.log").string();
    const std::string conf = tree.at("/power.conf").string();
    const pid_t tracer = tool_test::spawn({"/usr/bin/strace", "-qq", "-o", "/dev/null", "-e",
                                           "inject=unlink,unlinkat:delay_exit=300000", powerd_bin(), "-r",
                                           tree.root().string(), "-c", conf, "-i", node.path.string(), "-p", pidfile,
                                           "-l", log, "-m", tree.script("pm", "true"), "-G", "", "-w", "", "-L", ""},
                                          tree.at("/daemon.err"));
    ASSERT_GT(tracer, 0);
    std::unique_ptr<void, std::function<void(void*)>> reap(reinterpret_cast<void*>(1), [tracer](void*) {
        kill(tracer, SIGKILL);
        waitpid(tracer, nullptr, 0);
    });
    ASSERT_TRUE(wait_for([&] { return !orvell_testing::slurp(pidfile).empty(); }));
    const int pid = std::stoi(orvell_testing::slurp(pidfile));
    ASSERT_TRUE(wait_for([&] { return orvell_testing::slurp(log).find("battery at start") != std::string::npos; }));

    // More rereads than one burst, each waited for, well inside one window.
    const int in = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(in, 0);
    ASSERT_GE(inotify_add_watch(in, conf.c_str(), IN_CLOSE_NOWRITE), 0);
    constexpr int kRereads = POWERD_REPEAT_BURST + 20;
    for (int i = 0; i < kRereads; ++i) {
        ASSERT_EQ(kill(pid, SIGHUP), 0);
        pollfd pfd{in, POLLIN, 0};
        ASSERT_EQ(poll(&pfd, 1, 30000), 1) << "reread " << i << " never came";
        alignas(inotify_event) char buf[4096];
        ASSERT_GT(read(in, buf, sizeof buf), 0);
    }
    close(in);
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    ASSERT_TRUE(wait_for([&] { return !std::filesystem::exists(pidfile); }));

    const std::string said = orvell_testing::slurp(log);
    std::istringstream lines(said);
    long written = 0, counted = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("powerd: SIGHUP: rereading " + conf) != std::string::npos) ++written;
        const auto more = line.find(" more like this in the last ");
        if (more != std::string::npos && line.ends_with(": SIGHUP: rereading %s")) {
            const auto number = line.find("powerd: ") + 8;
            counted += std::stol(line.substr(number, more - number));
        }
    }
    EXPECT_EQ(written + counted, kRereads) << said.substr(said.size() > 3000 ? said.size() - 3000 : 0);
    EXPECT_GT(counted, 0);
    EXPECT_NE(said.find("powerd: stopping after"), std::string::npos);
}

// A start that ends for want of an input device, after the pid file was
// written, takes the pid file with it: none is left naming a dead daemon.
TEST(Daemon, AStartWithNoInputDeviceLeavesNoPidfile) {
    Tree tree;
    const std::string pidfile = tree.at("/run/powerd.pid").string();
    const std::string log = tree.at("/daemon.log").string();
    auto r = run("-r " + sh(tree.root().string()) + " -c " + sh(tree.at("/power.conf").string()) + " -i " +
                 sh(tree.at("/dev/input/none").string()) + " -p " + sh(pidfile) + " -l " + sh(log) +
                 " -G '' -w '' -L ''");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(orvell_testing::slurp(log).find("could be opened - there is no power key"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(pidfile));
}

// A daemon killed in the midst of writing its pid file leaves the
// temporary; the next start removes it before it writes anything there,
// says so, and leaves no temporary of its own.
TEST(Daemon, TheNextStartSweepsTheTemporaryAKilledDaemonLeft) {
    if (!orvell_testing::have("strace") ||
        !orvell_testing::run("strace -qq -o /dev/null -e inject=rename:signal=KILL:when=1 true"))
        GTEST_SKIP() << "strace cannot inject faults here";
    if (orvell_testing::emulator()) GTEST_SKIP() << "strace would trace the emulator";
    Tree tree;
    tree.put("/power.conf", "poll_seconds=1\ntransparent_idle=no\n");
    powerd_test::FakeNode node(tree.at("/dev/input/event0"));
    const std::string pidfile = tree.at("/run/powerd.pid").string();
    const std::string log = tree.at("/daemon.log").string();
    const std::vector<std::string> daemon = {
        powerd_bin(), "-r", tree.root().string(), "-c", tree.at("/power.conf").string(), "-i", node.path.string(),
        "-p", pidfile, "-l", log, "-m", tree.script("pm", "true"), "-G", "", "-w", "", "-L", ""};
    const auto temporaries = [&] {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(tree.at("/run")))
            if (e.path().filename().string().starts_with("powerd.pid.")) out.push_back(e.path().filename());
        return out;
    };
    std::vector<std::string> traced = {"/usr/bin/strace", "-qq", "-o", "/dev/null", "-e",
                                       "inject=rename:signal=KILL:when=1"};
    traced.insert(traced.end(), daemon.begin(), daemon.end());
    EXPECT_NE(tool_test::reap(tool_test::spawn(traced, tree.at("/killed.err"))), 0);
    ASSERT_EQ(temporaries().size(), 1u) << "the kill left no temporary";
    EXPECT_FALSE(std::filesystem::exists(pidfile));

    const pid_t pid = tool_test::spawn(daemon, tree.at("/daemon.err"));
    ASSERT_GT(pid, 0);
    bool reaped = false;
    std::unique_ptr<void, std::function<void(void*)>> reap(reinterpret_cast<void*>(1), [&](void*) {
        if (reaped) return;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    });
    ASSERT_TRUE(wait_for([&] { return orvell_testing::slurp(log).find("battery at start") != std::string::npos; }));
    EXPECT_EQ(orvell_testing::slurp(pidfile), std::to_string(pid) + "\n");
    EXPECT_TRUE(temporaries().empty());
    EXPECT_NE(orvell_testing::slurp(log).find("powerd: removed 1 temporary file(s) in " + tree.at("/run").string() +
                                              " that a writer stopped before its rename left behind\n"),
              std::string::npos)
        << orvell_testing::slurp(log);
    kill(pid, SIGTERM);
    EXPECT_EQ(tool_test::reap(pid), 0);
    reaped = true;
}

// Passes of the main loop on the simulated clock: nothing waits.
struct Loop : Tree {
    std::unique_ptr<powerd_test::FakeNode> keys;
    std::string pm_calls, pm;
    Loop() {
        keys = std::make_unique<powerd_test::FakeNode>(dir.path / "dev/input/event1");
        pm_calls = (dir.path / "pm.calls").string();
        pm = script("pm", "echo \"$*\" >> " + pm_calls);
        powerd.opt.suspend_cmd = pm.c_str();
        powerd.cfg.transparent_idle = 0;
        battery(80);
        powerd_test::start_daemon(*this, {keys->path.string()});
    }
};

TEST(Pass, AShortPressSleepsAndTheHookStandsDown) {
    Loop loop;
    powerd_pass(0);
    EXPECT_TRUE(loop.logged("powerd: battery at start: status=Discharging capacity=80"))
        << orvell_testing::slurp(loop.log_path);
    loop.keys->send(powerd_test::event(1, 116, 1) + powerd_test::event(0, 0, 0));
    powerd_pass(0);
    powerd_test::SimClock::advance(300);
    loop.keys->send(powerd_test::event(1, 116, 0) + powerd_test::event(0, 0, 0));
    powerd_pass(0);
    EXPECT_EQ(orvell_testing::slurp(loop.pm_calls), "suspend --wake-in 3600\n");
    EXPECT_TRUE(
        loop.logged("powerd: the power key came back up inside 2000 ms, so this is a short press and a sleep "
                    "starts here"));

    powerd_test::SimClock::advance(5000);
    loop.put("/run/velmar-nosuspend", std::to_string(getpid()) + "\n");
    loop.keys->send(powerd_test::event(1, 116, 1) + powerd_test::event(1, 116, 0));
    powerd_pass(0);
    EXPECT_EQ(orvell_testing::slurp(loop.pm_calls), "suspend --wake-in 3600\n");
    EXPECT_TRUE(
        loop.logged("powerd: the power key came back up inside 2000 ms, so this is a short press, and this "
                    "daemon stood down: the nosuspend hook file is held"));
}

TEST(Pass, SignalsInsideAndAfterTheSettleWindow) {
    Loop loop;
    powerd_pass(0);
    policy_resumed(&powerd.pol, now_ms());
    powerd_flag_sleep = 1;
    loop.keys->send(powerd_test::event(1, 116, 1));
    powerd_pass(0);
    EXPECT_TRUE(
        loop.logged("powerd: SIGUSR1: a sleep was asked for inside the 1000 ms after a resume, so it was "
                    "dropped."));
    powerd_test::SimClock::advance(1000);
    powerd_flag_activity = 1;
    powerd_pass(0);
    EXPECT_TRUE(loop.logged("1 input event(s) inside the 1000 ms after a resume were dropped"));
    EXPECT_TRUE(
        loop.logged("powerd: Something told the device somebody is using it, so both idle timers start "
                    "again."));
    powerd_flag_reload = 1;
    loop.put("/power.conf", "idle_minutes=1\n");
    std::string conf = loop.at("/power.conf").string();
    powerd.opt.config_path = conf.c_str();
    powerd_pass(0);
    EXPECT_EQ(powerd.pol.cfg.idle_minutes, 1);
    EXPECT_TRUE(loop.logged("powerd: SIGHUP: rereading " + conf));
    powerd_flag_stop = 1;
    EXPECT_EQ(powerd_pass(0), 1);
}

// A power.conf of 2 MB of bad lines on the card, reread at every settings
// page's reload (SIGHUP): the log lists its complaints once and stays small.
TEST(Pass, AReloadOfABadFileSaysItOnce) {
    Loop loop;
    std::string bad;
    while (bad.size() < (2u << 20)) bad += "no equals here\n";
    loop.put("/power.conf", bad);
    const std::string conf = loop.at("/power.conf").string();
    powerd.opt.config_path = conf.c_str();
    for (int i = 0; i < 3; ++i) {
        powerd_flag_reload = 1;
        powerd_pass(0);
    }
    EXPECT_EQ(loop.count("powerd: SIGHUP: rereading " + conf), 3);
    EXPECT_EQ(loop.count("has no '=' and is not a comment"), 20);
    EXPECT_EQ(loop.count("has not changed since it was last read"), 2);
    EXPECT_LT(std::filesystem::file_size(loop.log_path), 64u << 10);
    powerd_flag_stop = 1;
    EXPECT_EQ(powerd_pass(0), 1);
}

// A signal handled after the pass looked at its flags and before its poll
// began ends that poll at once, not after poll_seconds.
TEST(Pass, ASignalBeforeThePollEndsItAtOnce) {
    Loop loop;
    powerd_install_signals();
    powerd_pass(0);
    powerd.cfg.poll_seconds = 3600;
    ASSERT_EQ(raise(SIGCONT), 0);  // as if it came just after the look
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(powerd_pass(60000), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(30)) << "the poll ran its time out";
    EXPECT_TRUE(loop.logged("powerd: Something told the device somebody is using it"));
    signal(SIGCONT, SIG_DFL);
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGUSR1, SIGPIPE}) signal(sig, SIG_DFL);
}

TEST(Pass, TornReadsAreRefusedAndAnEndedDeviceIsGivenUp) {
    Loop loop;
    loop.keys->send(std::string(20, '\0'));
    powerd_pass(0);
    EXPECT_TRUE(loop.logged("powerd: refused an incomplete native input event"));
    EXPECT_EQ(powerd.pol.n_events, 0);

    // A FIFO whose writer has gone reads end of file.
    std::string gone = (loop.dir.path / "dev/input/event9").string();
    ASSERT_EQ(mkfifo(gone.c_str(), 0600), 0);
    int fd = open(gone.c_str(), O_RDONLY | O_NONBLOCK);
    int w = open(gone.c_str(), O_WRONLY | O_NONBLOCK);
    close(w);
    close(fd);
    powerd_add_input(gone.c_str());
    powerd.devs = static_cast<key_device*>(realloc(powerd.devs, 2 * sizeof(key_device)));
    powerd.devs[1] = key_device{powerd.opt.inputs[1], -1, 0, 0};
    powerd.ndev = 2;
    powerd_open_devices();
    int writer = open(gone.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_EQ(write(writer, "x", 0), 0);
    close(writer);
    powerd_pass(0);
    EXPECT_TRUE(loop.logged("powerd: " + gone +
                            " reached end of file, which an input device cannot do - giving up "
                            "on it"));
    EXPECT_EQ(powerd.devs[1].fd, -1);
    EXPECT_EQ(powerd.devs[1].given_up, 1);
}

}  // namespace

namespace {

TEST(Pass, ChargerHoldsThePowerOffAndTheIdleSleepStillRuns) {
    Loop loop;
    loop.supply("ac", {{"type", "Mains"}, {"online", "1"}});
    powerd.opt.verbose = 1;
    powerd_test::SimClock::advance(61 * 60000);
    powerd_pass(0);
    EXPECT_TRUE(loop.logged("powerd: a power off is due but held off by external power"));
    EXPECT_EQ(orvell_testing::slurp(loop.pm_calls), "suspend\n");
    EXPECT_TRUE(
        loop.logged("powerd: idle 3660s, away 3660s, card shared 0, battery bd71827_bat 80% Discharging, ssh "
                    "0, mains ac yes, usb usb unknown, on power yes, hook 0, charge_full 1500000"));
}

TEST(Pass, AFlatBatteryPowersOffAndStopsOnlyWhenTheCommandDidIt) {
    Loop loop;
    loop.battery(2, "Discharging", 3800000);
    std::string off_status = (loop.dir.path / "off.status").string();
    orvell_testing::spill(off_status, "1");
    std::string off = loop.script("poweroff", "exit $(cat " + off_status + ")");
    powerd.opt.poweroff_cmd = off.c_str();
    EXPECT_EQ(powerd_pass(0), 0);
    EXPECT_TRUE(
        loop.logged("powerd: battery: capacity says 2% but voltage_now is 3800000 uV, which is not a flat "
                    "pack, so the gauge is wrong and this daemon is not powering off on it"));
    loop.battery(2, "Discharging", 3600000);
    EXPECT_EQ(powerd_pass(0), 0);  // the command failed: no stop
    EXPECT_TRUE(loop.logged("did not switch the device off (it gave 1)"));
    orvell_testing::spill(off_status, "0");
    powerd_test::SimClock::advance(10000);
    EXPECT_EQ(powerd_pass(0), 1);
    EXPECT_TRUE(loop.logged("powerd: battery before the power off: status=Discharging capacity=2"));
}

TEST(Pass, ADeviceThatWasMissingIsOpenedOnceItAppears) {
    Loop loop;
    std::string later = (loop.dir.path / "dev/input/event4").string();
    powerd_add_input(later.c_str());
    powerd.devs = static_cast<key_device*>(realloc(powerd.devs, 2 * sizeof(key_device)));
    powerd.devs[1] = key_device{powerd.opt.inputs[1], -1, 0, 0};
    powerd.ndev = 2;
    powerd_pass(0);
    powerd_pass(0);
    EXPECT_EQ(loop.count("powerd: cannot open " + later + ": No such file or directory"), 1);
    powerd_test::FakeNode node(later);
    powerd_pass(0);
    EXPECT_GE(powerd.devs[1].fd, 0);
    node.send(powerd_test::event(1, 116, 1) + powerd_test::event(1, 116, 0));
    powerd_pass(0);
    EXPECT_EQ(orvell_testing::slurp(loop.pm_calls), "suspend --wake-in 3600\n");
}

}  // namespace
