// The timer's file survives a kill at any point of a save: a child that
// saves after each press is killed by strace at each write, fsync and
// rename in turn, and at random moments; every time the file reads, whole,
// as the timer after some press, never a truncated one.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "orvell_testing/files.h"
#include "orvell_testing/process.h"
#include "timer/timer.h"

namespace {

using namespace velmar_pomodoro::timer;
using orvell_testing::sh;
using orvell_testing::TempDir;

Now step_now(int k) { return Now{.wall = 100000 + k, .boot = 1000 + k, .offset = 0, .boot_id = "id\n"}; }

// The file's text before the first press and after each one.
std::vector<std::string> texts(int n) {
    Timer t = Timer::make(step_now(0));
    std::vector<std::string> out{t.to_json()};
    for (int k = 1; k <= n; ++k) {
        t.toggle(step_now(k));
        out.push_back(t.to_json());
    }
    return out;
}

bool strace_works() {
    return orvell_testing::have("strace") &&
           orvell_testing::run("strace -qq -o /dev/null -e inject=write:signal=KILL:when=100 true").has_value();
}

TEST(PomodoroSaveKill, EveryWriteFsyncAndRenameOfASave) {
    if (!strace_works()) GTEST_SKIP() << "strace cannot trace here";
    constexpr int kPresses = 6;
    const auto all = texts(kPresses);
    for (const char* call : {"write", "fsync", "rename"}) {
        std::set<std::string> seen;
        for (int when = 1;; ++when) {
            TempDir dir;
            const auto path = dir / "timer.json";
            orvell_testing::put(path, all.front());
            const std::string cmd = "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 "
                                    "strace -qq -o /dev/null -e inject=" + std::string(call) +
                                    ":signal=KILL:when=" + std::to_string(when) + " " + sh(SAVE_CHILD) + " " +
                                    sh(path.string()) + " " + std::to_string(kPresses) + "; echo $?";
            const auto status = orvell_testing::run(cmd);
            ASSERT_TRUE(status) << cmd;
            const std::string on_card = orvell_testing::slurp(path);
            ASSERT_NE(std::find(all.begin(), all.end(), on_card), all.end())
                << call << " #" << when << ": the file is no press's whole text:\n" << on_card;
            ASSERT_TRUE(Timer::from_json(on_card, step_now(0)).has_value());
            seen.insert(on_card);
            if (*status == "0\n") {
                EXPECT_EQ(on_card, all.back()) << call;
                break;
            }
            ASSERT_EQ(*status, "137\n") << call << " #" << when;
            ASSERT_LT(when, 100) << call << " never stopped being killed";
        }
        EXPECT_GT(seen.size(), 2u) << call;
    }
}

TEST(PomodoroSaveKill, AtRandomMoments) {
    constexpr int kPresses = 20000;
    const auto all = texts(kPresses);
    const std::set<std::string> known(all.begin(), all.end());
    std::mt19937 random(20261218);
    std::set<std::string> seen;
    for (int round = 0; round < 12; ++round) {
        TempDir dir;
        const auto path = dir / "timer.json";
        orvell_testing::put(path, all.front());
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const std::string p = path.string(), n = std::to_string(kPresses);
            ::execl(SAVE_CHILD, SAVE_CHILD, p.c_str(), n.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(2000, 60000)(random)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        const std::string on_card = orvell_testing::slurp(path);
        ASSERT_TRUE(known.contains(on_card)) << "round " << round << ":\n" << on_card;
        seen.insert(on_card);
    }
    EXPECT_GT(seen.size(), 2u);
}

}  // namespace
