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
