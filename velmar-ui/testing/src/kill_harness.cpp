#include "velmar_ui/testing/kill_harness.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <set>
#include <string_view>
#include <thread>

#include <gtest/gtest.h>

#include "orvell_testing/files.h"
#include "orvell_testing/process.h"

namespace velmar_ui::e2e::kill {

using orvell_testing::sh;
using orvell_testing::TempDir;

bool strace_works() {
    return orvell_testing::have("strace") &&
           orvell_testing::run("strace -qq -o /dev/null -e inject=write:signal=KILL:when=100 true").has_value();
}

namespace {

void seed(const Save& save, const fs::path& path) {
    if (save.seed)
        save.seed(path);
    else
        orvell_testing::put(path, save.texts.front());
}

// What a kill left: one of the texts, and whatever else the app checks.
void expect_left(const Save& save, const fs::path& path, const std::string& where) {
    const std::string on_card = orvell_testing::slurp(path);
    ASSERT_TRUE(std::find(save.texts.begin(), save.texts.end(), on_card) != save.texts.end())
        << where << ": the file is no save's whole text:\n"
        << on_card;
    if (save.check) save.check(path, where);
}

// The whole-file writer's temporaries in a folder ("game.save.~812-0.new").
std::vector<std::string> temporaries(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().find(".~") != std::string::npos) out.push_back(e.path().filename());
    return out;
}

pid_t spawn(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    return pid;
}

}  // namespace

void at_every_call(const Save& save) {
    ASSERT_FALSE(save.texts.empty());
    for (const char* call : {"write", "fsync", "rename"}) {
        std::set<std::string> seen;
        for (int when = 1;; ++when) {
            TempDir dir;
            const fs::path path = dir / save.name;
            seed(save, path);
            std::string child;
            for (const std::string& a : save.child(path)) child += " " + sh(a);
            // LeakSanitizer's check at exit stops the process's threads by
            // tracing them, which a traced child cannot: the sanitizer
            // build's child leaves it out.
            const std::string cmd =
                "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 "
                "strace -qq -o /dev/null -e inject=" +
                std::string(call) + ":signal=KILL:when=" + std::to_string(when) + child + "; echo $?";
            const auto status = orvell_testing::run(cmd);
            ASSERT_TRUE(status) << cmd;
            const std::string where = std::string(call) + " #" + std::to_string(when);
            expect_left(save, path, where);
            if (::testing::Test::HasFatalFailure()) return;
            const std::string on_card = orvell_testing::slurp(path);
            seen.insert(on_card);
            if (*status == "0\n") {
                // Past the last such call: the child finished and saved all.
                EXPECT_EQ(on_card, save.texts.back()) << call;
                break;
            }
            ASSERT_EQ(*status, "137\n") << where;
            ASSERT_LT(when, save.most_calls) << call << " never stopped being killed";
            // Killed before its first rename, the child left its temporary;
            // its next start, untouched, removes it and leaves none.
            if (std::string_view(call) == "rename" && when == 1) {
                ASSERT_FALSE(temporaries(dir.path).empty()) << "the kill before the rename left no temporary";
                const pid_t again = spawn(save.child(path));
                ASSERT_GE(again, 0);
                int ended = 0;
                ::waitpid(again, &ended, 0);
                ASSERT_TRUE(WIFEXITED(ended) && WEXITSTATUS(ended) == 0) << "the next start: " << ended;
                EXPECT_TRUE(temporaries(dir.path).empty()) << "after the next start: " << temporaries(dir.path).front();
                EXPECT_EQ(orvell_testing::slurp(path), save.texts.back());
            }
        }
        // Kills came at different saves, so several states were seen.
        EXPECT_GT(seen.size(), 2u) << call;
    }
}

void at_random_moments(const Save& save, const RandomKills& how) {
    ASSERT_FALSE(save.texts.empty());
    auto to = how.to;
    if (how.measure) {
        TempDir dir;
        const fs::path path = dir / save.name;
        seed(save, path);
        const auto began = std::chrono::steady_clock::now();
        const pid_t pid = spawn(save.child(path));
        ASSERT_GE(pid, 0);
        ::waitpid(pid, nullptr, 0);
        const auto took =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - began);
        to = std::max(to, took * 5 / 4);
    }
    std::mt19937 random(how.seed);
    std::set<std::string> seen;
    // How far the child gets in a given time depends on the machine. When
    // the kills must fall at several saves and the rounds so far all fell
    // at too few, the window of moments doubles for further rounds (each
    // kill's file checked as before), up to 64 times the one given.
    const int most_rounds = how.more_than > 0 ? how.rounds * 7 : how.rounds;
    for (int round = 0; round < most_rounds; ++round) {
        if (round >= how.rounds) {
            if (seen.size() > how.more_than) break;
            if (round % how.rounds == 0) to *= 2;
        }
        std::uniform_int_distribution<long long> after(how.from.count(), std::max(how.from, to).count());
        TempDir dir;
        const fs::path path = dir / save.name;
        seed(save, path);
        const pid_t pid = spawn(save.child(path));
        ASSERT_GE(pid, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(after(random)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        expect_left(save, path, "round " + std::to_string(round));
        if (::testing::Test::HasFatalFailure()) return;
        seen.insert(orvell_testing::slurp(path));
    }
    // The kills fell at different saves (however slow the machine).
    if (how.more_than > 0) {
        EXPECT_GT(seen.size(), how.more_than) << "the kills all fell at too few points";
    }
}

}  // namespace velmar_ui::e2e::kill
