#include "orvell_platform_linux/child.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "orvell_platform_linux/way_out.h"
#include "orvell_testing/files.h"
#include "orvell_testing/process.h"
#include "orvell_testing/wait.h"

namespace child = orvell_platform_linux::child;
using namespace std::chrono_literals;

namespace {

child::Outcome run_sh(const std::string& script, child::Command plan = {}) {
    plan.argv = {"/bin/sh", "-c", script};
    auto done = child::run(plan);
    EXPECT_TRUE(done.has_value()) << (done ? "" : done.error().text());
    return done ? *done : child::Outcome{};
}

// A status line of /proc/self/status as the child sees it.
std::string status_field(const std::string& field, child::Command plan = {}) {
    const auto done = run_sh("grep '^" + field + ":' /proc/self/status", plan);
    std::string value = done.out.substr(done.out.find(':') + 1);
    value.erase(0, value.find_first_not_of(" \t"));
    value.erase(value.find_last_not_of(" \t\n") + 1);
    return value;
}

}  // namespace

TEST(Child, StatusOutputAndInput) {
    const auto done = run_sh("read a; echo \"got $a\"; echo oops >&2; exit 3", {.input = "word\n"});
    EXPECT_EQ(done.status, 3);
    EXPECT_EQ(done.out, "got word\n");
    EXPECT_EQ(done.err, "oops\n");
    EXPECT_FALSE(done.succeeded());
    EXPECT_EQ(done.describe(), "exited with status 3");

    // Without input, standard input is /dev/null rather than the parent's.
    const auto empty = run_sh("cat; echo end");
    EXPECT_EQ(empty.out, "end\n");
    EXPECT_TRUE(empty.succeeded());
}

TEST(Child, LargeInputAndOutputAreBoundedWithoutBlocking) {
    // The child writes more than a pipe holds while the parent is still
    // writing to it: neither side may stall, and only the bound is kept.
    const std::string input(1 << 20, 'x');
    child::Command plan{.argv = {"/bin/sh", "-c", "head -c 300000 /dev/zero; cat >/dev/null; echo done >&2"}};
    plan.input = input;
    plan.output_limit = 1000;
    const auto done = child::run(plan);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->out.size(), 1000u);
    EXPECT_TRUE(done->out_truncated);
    EXPECT_FALSE(done->err_truncated);
    EXPECT_EQ(done->err, "done\n");
    EXPECT_TRUE(done->succeeded());

    // A child that never reads its input: the parent neither blocks nor
    // dies of SIGPIPE.
    plan.argv = {"/bin/true"};
    const auto ignored = child::run(plan);
    ASSERT_TRUE(ignored);
    EXPECT_TRUE(ignored->succeeded());
}

TEST(Child, TimeLimitKillsTheWholeGroup) {
    orvell_testing::TempDir dir;
    const std::string pidfile = (dir.path / "grandchild").string();
    // Written whole, under another name first, so that a reader never sees
    // half a number.
    child::Command plan{
        .argv = {"/bin/sh", "-c",
                 "sleep 60 & echo $! > " + pidfile + ".part && mv " + pidfile + ".part " + pidfile + "; wait"}};
    plan.time_limit = 300ms;
    const auto before = std::chrono::steady_clock::now();
    auto started = child::start(plan);
    const auto after = std::chrono::steady_clock::now();
    ASSERT_TRUE(started) << started.error().text();
    // The limit counts from the start, on the runner's own clock.
    ASSERT_TRUE(started->deadline());
    EXPECT_GE(*started->deadline(), before + 300ms);
    EXPECT_LE(*started->deadline(), after + 300ms);
    // The limit is kept by the runner's pump, and it is not pumped until the
    // grandchild is there, however slowly the shell came up.
    ASSERT_TRUE(orvell_testing::within(orvell_testing::kGuard, [&] { return std::filesystem::exists(pidfile); }));
    pid_t grandchild = 0;
    std::ifstream(pidfile) >> grandchild;
    ASSERT_GT(grandchild, 0);
    const auto done = started->wait();
    EXPECT_TRUE(done.timed_out);
    EXPECT_EQ(done.signal, SIGKILL);
    EXPECT_EQ(done.describe(), "timed out after 0.3 s");
    // The grandchild was killed with the group; it is reaped by init.
    EXPECT_TRUE(orvell_testing::within(orvell_testing::kGuard, [&] { return !orvell_testing::running(grandchild); }));
}

TEST(Child, AGrandchildHoldingTheOutputDoesNotHoldTheCaller) {
    child::Command plan{.argv = {"/bin/sh", "-c", "(sleep 30) & echo parent-done"}};
    plan.time_limit = 20s;
    const auto started = std::chrono::steady_clock::now();
    const auto done = child::run(plan);
    ASSERT_TRUE(done);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);  // a guard only, inside the children's sleep
    EXPECT_EQ(done->out, "parent-done\n");
    EXPECT_FALSE(done->timed_out);
}

TEST(Child, OwnGroupCleanSignalsAndOnlyGivenDescriptors) {
    // Block and ignore signals in the parent: the child must see neither.
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGUSR1);
    ::pthread_sigmask(SIG_BLOCK, &block, &old);
    struct sigaction ignore {
    }, old_action{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGUSR2, &ignore, &old_action);

    EXPECT_EQ(status_field("SigBlk"), "0000000000000000");
    EXPECT_EQ(status_field("SigIgn"), "0000000000000000");
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    ::sigaction(SIGUSR2, &old_action, nullptr);

    // Its own process group, led by itself.
    const auto group = run_sh("echo $$ $(cut -d' ' -f5 /proc/$$/stat)");
    std::istringstream words(group.out);
    long pid = 0, pgid = 0;
    words >> pid >> pgid;
    EXPECT_EQ(pid, pgid);
    EXPECT_NE(pgid, ::getpgrp());

    // A descriptor without close-on-exec stays behind unless it is kept.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const std::string probe = "test -e /proc/self/fd/" + std::to_string(fds[1]) + " && echo open || echo closed";
    EXPECT_EQ(run_sh(probe).out, "closed\n");
    EXPECT_EQ(run_sh(probe, {.keep_fds = {fds[1]}}).out, "open\n");
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(Child, EnvironmentFolderAndPathLookup) {
    orvell_testing::TempDir dir;
    child::Command plan{.argv = {"sh", "-c", "pwd; echo \"[$ORVELL_CHILD_A][$HOME]\""}};
    plan.env = child::environment_with({"ORVELL_CHILD_A=one", "HOME"});
    plan.dir = dir.path.string();
    const auto done = child::run(plan);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->out, dir.path.string() + "\n[one][]\n");
}

TEST(Child, StartFailuresAreErrorsNamingTheProgram) {
    const auto missing = child::run({.argv = {"/nonexistent/helper", "x"}});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text(), "cannot start /nonexistent/helper: No such file or directory (os error 2)");
    EXPECT_EQ(missing.error().kind, orvell_platform::ErrorKind::NotFound);

    const auto unlisted = child::run({.argv = {"no-such-program-anywhere"}});
    ASSERT_FALSE(unlisted);
    EXPECT_EQ(unlisted.error().text(), "cannot start no-such-program-anywhere: No such file or directory (os error 2)");

    const auto bad_dir = child::run({.argv = {"/bin/true"}, .dir = "/nonexistent-folder"});
    ASSERT_FALSE(bad_dir);
    EXPECT_EQ(bad_dir.error().text(), "cannot start /bin/true: No such file or directory (os error 2)");

    EXPECT_FALSE(child::run({}));
}

TEST(Child, StartsFromManyThreadsAtOnceEachWithItsOwnPlan) {
    // Children share the starting thread's memory until their exec, while
    // the other threads go on: each start must still run its own program
    // with its own arguments and folder, failures included.
    orvell_testing::TempDir dir;
    constexpr int kThreads = 8, kEach = 12;
    std::vector<std::string> wrong[kThreads];
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                const std::string word = std::to_string(t) + "-" + std::to_string(i);
                if (i % 4 == 3) {
                    const auto missing = child::run({.argv = {"/nonexistent/" + word}});
                    if (missing || missing.error().text().find(word) == std::string::npos) wrong[t].push_back(word);
                    continue;
                }
                const auto done =
                    child::run({.argv = {"/bin/sh", "-c", "echo \"$1 $(pwd)\"", "sh", word}, .dir = dir.path.string()});
                if (!done || done->out != word + " " + dir.path.string() + "\n") wrong[t].push_back(word);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_TRUE(wrong[t].empty()) << "thread " << t << ": " << wrong[t].front();
}

TEST(Child, PumpedFromALoopAndKilledWhenDropped) {
    auto started = child::start({.argv = {"/bin/sh", "-c", "echo ready; exec sleep 60"}});
    ASSERT_TRUE(started);
    const pid_t pid = started->pid();
    // Poll as an event loop would until the first line is there; pump()
    // never blocks while the child runs on.
    ASSERT_TRUE(orvell_testing::within(
        orvell_testing::kGuard, [&] { return !started->output().empty(); },
        [&] {
            std::vector<pollfd> fds;
            for (const auto& w : started->descriptors()) fds.push_back({w.fd, w.events, 0});
            ::poll(fds.data(), fds.size(), 20);
            EXPECT_FALSE(started->pump().has_value());
        }));
    EXPECT_EQ(started->output(), "ready\n");
    EXPECT_TRUE(orvell_testing::running(pid));
    { child::Child dropped = std::move(*started); }
    EXPECT_FALSE(orvell_testing::running(pid));  // killed and reaped by its owner
}

// Before a stop every wait is as its caller gave it; on the stop's way out
// it is cut to what is left, and to nothing once that is spent. The first
// start of the way out counts.
TEST(WayOut, WaitsAreCutToWhatIsLeftOfTheStop) {
    namespace way_out = orvell_platform_linux::way_out;
    way_out::reset_for_tests();
    EXPECT_FALSE(way_out::begun());
    EXPECT_EQ(way_out::bound(30000ms), 30000ms);
    EXPECT_FALSE(way_out::spent());

    way_out::begin(60s);
    way_out::begin(0ms);  // a second signal keeps the first deadline
    EXPECT_TRUE(way_out::begun());
    EXPECT_FALSE(way_out::spent());
    EXPECT_EQ(way_out::bound(500ms), 500ms);  // a short wait stays as it is
    EXPECT_LE(way_out::bound(120s), 60s);
    EXPECT_GT(way_out::bound(120s), 30s);

    way_out::reset_for_tests();
    way_out::begin(0ms);
    EXPECT_TRUE(way_out::spent());
    EXPECT_EQ(way_out::bound(30000ms), 0ms);
    way_out::reset_for_tests();
}

// end() kills the whole group and reaps the child, on a way out too.
TEST(Child, EndKillsTheGroupAndReaps) {
    namespace way_out = orvell_platform_linux::way_out;
    for (bool stopping : {false, true}) {
        SCOPED_TRACE(stopping ? "on a stop's way out" : "before any stop");
        way_out::reset_for_tests();
        if (stopping) way_out::begin(60s);
        auto started =
            child::start({.argv = {"/bin/sh", "-c", "sleep 60 & echo $!; wait"}, .out = child::Stream::Capture});
        ASSERT_TRUE(started);
        const pid_t pid = started->pid();
        ASSERT_TRUE(orvell_testing::within(
            orvell_testing::kGuard, [&] { return started->output().find('\n') != std::string::npos; },
            [&] {
                std::vector<pollfd> fds;
                for (const auto& w : started->descriptors()) fds.push_back({w.fd, w.events, 0});
                ::poll(fds.data(), fds.size(), 20);
                (void)started->pump();
            }));
        const pid_t grandchild = std::stoi(started->output());
        EXPECT_TRUE(started->end());
        EXPECT_FALSE(started->running());
        EXPECT_FALSE(orvell_testing::running(pid));
        // The grandchild was killed with the group (a subreaper may reap it
        // later; it runs no more).
        EXPECT_TRUE(orvell_testing::within(
            orvell_testing::kGuard, [&] { return !orvell_testing::running(grandchild); }, 10ms));
    }
    way_out::reset_for_tests();
}

TEST(Child, ALongLivedChildSpokenToThroughItsPipes) {
    auto started = child::start({.argv = {"/bin/sh", "-c", "while read -r a; do echo \"got $a\"; done; exit 4"},
                                 .input_pipe = true,
                                 .err = child::Stream::Inherit});
    ASSERT_TRUE(started);
    orvell_platform::UniqueFd in = started->take_input();
    orvell_platform::UniqueFd out = started->take_output();
    ASSERT_TRUE(in);
    ASSERT_TRUE(out);
    std::string heard;
    for (const char* word : {"one\n", "two\n"}) {
        ASSERT_EQ(::write(in.get(), word, 4), 4);
        // The input stays open between lines: pump() leaves it to its owner.
        EXPECT_FALSE(started->pump().has_value());
        const std::size_t want = heard.size() + 8;
        ASSERT_TRUE(orvell_testing::within(
            orvell_testing::kGuard, [&] { return heard.size() >= want; },
            [&] {
                pollfd p{out.get(), POLLIN, 0};
                ::poll(&p, 1, 20);
                char buf[64];
                const ssize_t n = ::read(out.get(), buf, sizeof buf);
                if (n > 0) heard.append(buf, static_cast<std::size_t>(n));
            }));
    }
    EXPECT_EQ(heard, "got one\ngot two\n");
    in.reset();  // the end of its input ends the child
    std::optional<child::Outcome> done;
    ASSERT_TRUE(orvell_testing::within(
        orvell_testing::kGuard, [&] { return (done = started->pump()).has_value(); }, 10ms));
    EXPECT_EQ(done->status, 4);
}

TEST(Child, DiesWithItsParent) {
    // A middle process starts a long child and leaves at once; the child
    // must not outlive it.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t middle = ::fork();
    ASSERT_GE(middle, 0);
    if (middle == 0) {
        ::close(fds[0]);
        auto c = child::start({.argv = {"/bin/sleep", "60"}});
        const pid_t pid = c ? c->pid() : -1;
        ssize_t w = ::write(fds[1], &pid, sizeof pid);
        (void)w;
        ::_exit(0);  // no destructors: the child is left to the kernel
    }
    ::close(fds[1]);
    pid_t grandchild = -1;
    ASSERT_EQ(::read(fds[0], &grandchild, sizeof grandchild), static_cast<ssize_t>(sizeof grandchild));
    ::close(fds[0]);
    int status;
    ::waitpid(middle, &status, 0);
    ASSERT_GT(grandchild, 0);
    const auto reaped_by = std::chrono::steady_clock::now() + 30s;
    while (orvell_testing::running(grandchild) && std::chrono::steady_clock::now() < reaped_by)
        std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(orvell_testing::running(grandchild));
}
