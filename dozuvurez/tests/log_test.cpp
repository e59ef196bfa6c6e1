// The library's log: lines of one kind past the burst are counted, and the
// count is written when the window is over or at a stop.
#include "dozuvurez/util/log.h"

#include <gtest/gtest.h>

using namespace dozuvurez;

namespace {
void same_kind(int i) { log::warn("dozuvurez::test", "Failed to serve connection: {}", i); }
void other_kind() { log::warn("dozuvurez::test", "Another line"); }
}  // namespace

TEST(Log, RepeatedLinesAreCountedNotWritten) {
    log::Capture cap;
    for (int i = 0; i < 5000; ++i) same_kind(i);
    other_kind();
    auto lines = cap.find("Failed to serve connection: ");
    ASSERT_EQ(lines.size(), log::kRepeatBurst);
    EXPECT_EQ(lines.back().message, "Failed to serve connection: " + std::to_string(log::kRepeatBurst - 1));
    EXPECT_EQ(cap.count("Another line"), 1u) << "another kind has its own count";
    log::flush_repeats();
    auto counted = cap.find(std::to_string(5000 - log::kRepeatBurst) + " more like this in the last ");
    ASSERT_EQ(counted.size(), 1u);
    EXPECT_EQ(counted[0].level, log::Level::Warn);
    EXPECT_EQ(counted[0].target, "dozuvurez::test");
    EXPECT_TRUE(counted[0].message.ends_with(" s: Failed to serve connection: {}")) << counted[0].message;
    log::flush_repeats();
    EXPECT_EQ(cap.count(""), log::kRepeatBurst + 2) << "a count is written once";
    // After the count, the kind starts a fresh window of its own.
    same_kind(-1);
    EXPECT_EQ(cap.count("Failed to serve connection: -1"), 1u);
}
