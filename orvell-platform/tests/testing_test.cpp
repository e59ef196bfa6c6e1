// The shared test scaffolding: what every folder's tests lean on.
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <cstdio>
#include <filesystem>
#include <future>
#include <thread>

#include "orvell_testing/env.h"
#include "orvell_testing/files.h"
#include "orvell_testing/log.h"
#include "orvell_testing/process.h"
#include "orvell_testing/wait.h"

namespace ot = orvell_testing;
namespace fs = std::filesystem;

TEST(TestingTempDir, FreshFoldersGoneWithTheirContents) {
    fs::path kept;
    {
        ot::TempDir a, b;
        EXPECT_NE(a.path, b.path);
        EXPECT_TRUE(fs::is_directory(a.path));
        EXPECT_TRUE(fs::is_empty(a.path));
        const fs::path f = a.file("deep/er/name.txt", "bytes\n");
        EXPECT_EQ(f, a / "deep/er/name.txt");
        EXPECT_EQ(ot::slurp(f), "bytes\n");
        ot::spill(f, std::string("\0x", 2));
        EXPECT_EQ(ot::slurp(f), std::string("\0x", 2));
        kept = a.path;
    }
    EXPECT_FALSE(fs::exists(kept));
}

TEST(TestingScopedEnv, PutsBackWhatWasThere) {
    ::setenv("ORVELL_TESTING_PROBE", "before", 1);
    {
        ot::ScopedEnv v("ORVELL_TESTING_PROBE", "during");
        EXPECT_STREQ(::getenv("ORVELL_TESTING_PROBE"), "during");
        {
            ot::ScopedEnv gone("ORVELL_TESTING_PROBE", std::nullopt);
            EXPECT_EQ(::getenv("ORVELL_TESTING_PROBE"), nullptr);
        }
        EXPECT_STREQ(::getenv("ORVELL_TESTING_PROBE"), "during");
    }
    EXPECT_STREQ(::getenv("ORVELL_TESTING_PROBE"), "before");
    ::unsetenv("ORVELL_TESTING_PROBE");
    { ot::ScopedEnv v("ORVELL_TESTING_PROBE", std::string("x")); }
    EXPECT_EQ(::getenv("ORVELL_TESTING_PROBE"), nullptr);
}

// The environment's guard, which every test program links: a variable
// added while another thread runs fails the test, one replaced in place
// does not, nor one added while the program has its one thread. The other
// thread here only waits, so the growth the guard refuses harms nothing.
namespace guard {
void add() { ::setenv("ORVELL_GUARD_PROBE_NEW", "1", 1); }
void add_by_putenv() {
    static char text[] = "ORVELL_GUARD_PROBE_PUT=1";
    ::putenv(text);
}
void replace() { ::setenv("ORVELL_GUARD_PROBE_OLD", "2", 1); }
}  // namespace guard

TEST(TestingEnvironGuard, AVariableAddedBesideAThreadFailsTheTest) {
    ::setenv("ORVELL_GUARD_PROBE_OLD", "1", 1);
    // Alone: the array may move, and nobody reads it.
    guard::add();
    EXPECT_STREQ(::getenv("ORVELL_GUARD_PROBE_NEW"), "1");
    ::unsetenv("ORVELL_GUARD_PROBE_NEW");

    std::promise<void> done;
    std::thread beside([f = done.get_future()] { f.wait(); });
    EXPECT_NONFATAL_FAILURE(guard::add(), "ORVELL_GUARD_PROBE_NEW was added to the environment while 1 other thread");
    EXPECT_NONFATAL_FAILURE(guard::add_by_putenv(),
                            "ORVELL_GUARD_PROBE_PUT was added to the environment while 1 other thread");
    guard::replace();  // in place: no failure
    EXPECT_STREQ(::getenv("ORVELL_GUARD_PROBE_OLD"), "2");
    EXPECT_STREQ(::getenv("ORVELL_GUARD_PROBE_NEW"), "1");
    done.set_value();
    beside.join();
    for (const char* v : {"ORVELL_GUARD_PROBE_OLD", "ORVELL_GUARD_PROBE_NEW", "ORVELL_GUARD_PROBE_PUT"}) ::unsetenv(v);
}

TEST(TestingProcess, QuotedTextReachesTheProgramWhole) {
    for (const std::string s : {"plain", "it's", "''", "$HOME `id` \"q\" \\ ;|&", " lead and trail "}) {
        EXPECT_EQ(ot::run("printf %s " + ot::sh(s)), s);
    }
    EXPECT_FALSE(ot::run("exit 3"));
    EXPECT_TRUE(ot::have("sh"));
    EXPECT_FALSE(ot::have("orvell-no-such-program"));
}

TEST(TestingProcess, ChildStatusAndStandardError) {
    auto c = ot::in_child([] {
        (void)::write(2, "said\n", 5);
        return 7;
    });
    EXPECT_EQ(c.status, 7);
    EXPECT_EQ(c.err, "said\n");
}

TEST(TestingProcess, TheEmulatorIsWhatAShellSeesRunning) {
    // A shell of this machine sees this process as the kernel does.
    auto seen = ot::run("readlink /proc/$PPID/exe");
    ASSERT_TRUE(seen);
    if (!seen->empty() && seen->back() == '\n') seen->pop_back();
    const auto own = std::filesystem::read_symlink("/proc/self/exe").string();
    if (*seen == own)
        EXPECT_EQ(ot::emulator(), std::nullopt);
    else
        EXPECT_EQ(ot::emulator(), *seen) << "this program: " << own;
    // Either way another process finds this program by its number.
    EXPECT_EQ(ot::program_of(::getpid()), fs::canonical(own).string());
    EXPECT_EQ(ot::program_of(-1), "");
}

TEST(TestingLog, StampsCutAndRequired) {
    const std::string text = "[     12.345] one\n[1.000] two\nthree";
    EXPECT_EQ(ot::unstamped(text), (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_NONFATAL_FAILURE(ot::stamped(text), "no time stamp: three");
    auto lines = ot::said([] { std::fputs("[ 0.001] hello\n", stderr); });
    EXPECT_EQ(lines, std::vector<std::string>{"hello"});
    EXPECT_EQ(ot::count("aaa", "aa"), 2);
    EXPECT_EQ(ot::captured([] { std::fputs("raw", stderr); }), "raw");
}

// A wait goes on to its event in a test that failed before it (a TearDown
// waits for its program's end after the stop it sends), and ends at once
// when its own step fails the test fatally. Each case runs in a child, whose
// planted failures stay there.
TEST(TestingWait, AnEarlierFailureDoesNotCutAWaitShort) {
    struct Case {
        bool failed_before, step_fails;
        const char* said;
    };
    for (const Case& c : {Case{false, false, "held after 3 steps\n"}, Case{true, false, "held after 3 steps\n"},
                          Case{false, true, "gave up after 1 steps\n"}, Case{true, true, "gave up after 1 steps\n"}}) {
        const auto child = ot::in_child([&] {
            // The child's own failure lines.
            if (!std::freopen("/dev/null", "w", stdout)) return 1;
            if (c.failed_before) [] { FAIL() << "planted before the wait"; }();
            int steps = 0;
            const bool held = ot::within(
                ot::kGuard, [&] { return steps == 3; },
                [&] {
                    ++steps;
                    if (c.step_fails) FAIL() << "planted in the step";
                });
            std::fprintf(stderr, "%s after %d steps\n", held ? "held" : "gave up", steps);
            return 0;
        });
        EXPECT_EQ(child.status, 0) << child.err;
        EXPECT_EQ(child.err, c.said) << "failed before: " << c.failed_before << ", step fails: " << c.step_fails;
    }
}
