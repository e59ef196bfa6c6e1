#include "repeats.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using velmar_ravidura::Repeats;
using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

TEST(Repeats, ALineComesBackOnceAMinuteWithItsCount) {
    Repeats r;
    const auto t0 = Repeats::Clock::time_point{} + 1000s;
    struct Step {
        std::chrono::seconds at;
        std::string line;
        Lines written;
    } steps[] = {
        {0s, "a", {"a"}},
        {1s, "a", {}},
        {2s, "b", {"b"}},  // another line is not held by it
        {59s, "a", {}},
        {60s, "a", {"a (2 more times in the last 60 s)"}},
        {61s, "b", {}},
        {119s, "a", {}},  // its minute began again when it was written
        // Counts whose minute is over come out before the next line of any
        // kind, even when their own line does not come back.
        {130s, "c", {"b (1 more time in the last 128 s)", "a (1 more time in the last 70 s)", "c"}},
        {131s, "a", {"a"}},
        {135s, "a", {}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.at.count());
        EXPECT_EQ(r.pass(s.line, t0 + s.at), s.written);
    }
    // A reset writes what is held and forgets the rest.
    EXPECT_EQ(r.reset(t0 + 140s), Lines{"a (1 more time in the last 9 s)"});
    EXPECT_EQ(r.pass("a", t0 + 141s), Lines{"a"});
    EXPECT_EQ(r.pass("c", t0 + 142s), Lines{"c"});
}

TEST(Repeats, MemoryIsBoundedAndNoCountIsLost) {
    Repeats r;
    const auto t0 = Repeats::Clock::time_point{} + 1000s;
    EXPECT_EQ(r.pass("first", t0), Lines{"first"});
    EXPECT_EQ(r.pass("first", t0 + 1s), Lines{});
    for (std::size_t i = 1; i < Repeats::KEPT; ++i) EXPECT_EQ(r.pass("line " + std::to_string(i), t0 + 2s).size(), 1u);
    // One more line than is kept: the one written longest ago goes, with
    // its count.
    EXPECT_EQ(r.pass("one more", t0 + 3s), (Lines{"first (1 more time in the last 3 s)", "one more"}));
    EXPECT_EQ(r.pass("first", t0 + 4s), Lines{"first"});

    // A line too long to remember is written every time.
    const std::string long_line(Repeats::LONGEST + 1, 'x');
    EXPECT_EQ(r.pass(long_line, t0 + 5s), Lines{long_line});
    EXPECT_EQ(r.pass(long_line, t0 + 6s), Lines{long_line});
}

}  // namespace

// Lines of one kind that differ each time: ten a minute are written (each
// still held back when it comes again), the rest counted and the count
// written when the minute is over, at the next line of any kind or at a
// reset.
TEST(Repeats, LinesOfOneKindAreBoundedAMinute) {
    Repeats r;
    const auto t0 = Repeats::Clock::time_point{} + 1000s;
    for (std::uint64_t i = 0; i < Repeats::KIND_LINES; ++i) {
        EXPECT_EQ(r.pass_kind("says", "says " + std::to_string(i), t0 + 1s * i), Lines{"says " + std::to_string(i)});
    }
    EXPECT_EQ(r.pass_kind("says", "says again", t0 + 20s), Lines{});
    EXPECT_EQ(r.pass_kind("says", "says more", t0 + 21s), Lines{});
    EXPECT_EQ(r.pass("other", t0 + 30s), Lines{"other"}) << "other lines are not held by the kind";
    EXPECT_EQ(r.pass_kind("says", "says late", t0 + 60s),
              (Lines{"says: 2 more lines left out in the last 60 s", "says late"}));
    EXPECT_EQ(r.pass_kind("says", "says late", t0 + 61s), Lines{}) << "a repeat is still held as a repeat";
    for (int i = 0; i < 20; ++i) (void)r.pass_kind("says", "x" + std::to_string(i), t0 + 62s);
    const Lines at_reset = r.reset(t0 + 70s);
    EXPECT_EQ(at_reset,
              (Lines{"says late (1 more time in the last 10 s)", "says: 12 more lines left out in the last 10 s"}));
    EXPECT_EQ(r.pass_kind("says", "after the reset", t0 + 71s), Lines{}) << "the kind's minute went on";
    EXPECT_EQ(r.pass_kind("says", "next minute", t0 + 120s),
              (Lines{"says: 1 more line left out in the last 60 s", "next minute"}));
}
