// The power log: its line forms and the one set-aside generation.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "powerd_fixture.h"

namespace {

TEST(PowerLog, SetsAsideAFullLogAtStartBeforeTheFirstLine) {
    powerd_test::Tree tree;
    log_close();
    orvell_testing::spill(tree.log_path, std::string(POWERD_LOG_LIMIT, 'x'));
    log_open(tree.log_path.c_str());
    log_message("hello");
    EXPECT_EQ(std::filesystem::file_size(tree.log_path + ".1"), static_cast<uintmax_t>(POWERD_LOG_LIMIT));
    auto lines = tree.log();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "powerd: power.log had reached 262144 bytes, so it is now " + tree.log_path + ".1");
    EXPECT_EQ(lines[1], "powerd: hello");
}

TEST(PowerLog, ARenameThatFailsIsSaidOnceAndTheFileGrowsOn) {
    powerd_test::Tree tree;
    log_close();
    // A non-empty folder where the older generation goes: rename cannot replace it.
    tree.put("/power.log.1/keep", "x");
    orvell_testing::spill(tree.log_path, std::string(POWERD_LOG_LIMIT + 10, 'x'));
    log_open(tree.log_path.c_str());
    log_set_aside();
    log_set_aside();
    EXPECT_EQ(tree.count("could not be set aside"), 1);
    EXPECT_GT(std::filesystem::file_size(tree.log_path), static_cast<uintmax_t>(POWERD_LOG_LIMIT));
}

TEST(PowerLog, LongMessagesAreCutAndStampedLinesCarryTheMonotonicTime) {
    powerd_test::Tree tree;
    log_message("%s", std::string(700, 'a').c_str());
    log_message_at(1234567, "pressed");
    log_message_at(5, "early");
    auto lines = tree.log();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "powerd: " + std::string(511, 'a'));
    EXPECT_EQ(lines[1], "[  1234.567] powerd: pressed");
    EXPECT_EQ(lines[2], "[     0.005] powerd: early");
}

// One kind of message in a burst: a hundred written, the rest counted, the
// count written before the next message once ten seconds have passed, and
// another kind written meanwhile.
TEST(PowerLog, ABurstOfOneKindIsCounted) {
    powerd_test::Tree tree;
    for (int i = 0; i < 150; ++i) {
        log_message("asked to sleep by pid %d", 1000 + i);
        if (i == 120) log_message("the cable went in");
    }
    auto lines = tree.log();
    ASSERT_EQ(lines.size(), 101u);
    EXPECT_EQ(lines.back(), "powerd: the cable went in");
    powerd_test::SimClock::advance(POWERD_REPEAT_WINDOW_MS);
    log_message("asked to sleep by pid %d", 7);
    lines = tree.log();
    ASSERT_EQ(lines.size(), 103u);
    EXPECT_EQ(lines[101], "powerd: 50 more like this in the last 10 s: asked to sleep by pid %d");
    EXPECT_EQ(lines[102], "powerd: asked to sleep by pid 7");
    // What is counted when the log closes is written then.
    for (int i = 0; i < 120; ++i) log_message("asked to sleep by pid %d", i);
    log_close();
    lines = tree.log();
    EXPECT_EQ(lines.back(), "powerd: 21 more like this in the last 1 s: asked to sleep by pid %d");
}

TEST(PowerLog, ClockSampleFailsWithoutABootClock) {
    powerd_test::Tree tree;
    int64_t boot, mono;
    powerd_test::SimClock::suspend(5000);
    ASSERT_EQ(sample_clocks(&boot, &mono), 0);
    EXPECT_EQ(boot - mono, 5000);
    powerd_test::SimClock::boot_broken = true;
    EXPECT_EQ(sample_clocks(&boot, &mono), -1);
    EXPECT_EQ(boot, -1);
    EXPECT_EQ(mono, powerd_test::SimClock::mono);
}

}  // namespace
