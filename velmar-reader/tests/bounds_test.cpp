// The bound measurements over second layouts that take a known time.
#include "modes/bounds.h"

#include <thread>

#include "helpers.h"
#include "modes/measure.h"
#include "orvell_testing/files.h"
#include "orvell_testing/log.h"

namespace {

using namespace std::chrono_literals;
using orvell_testing::said;
using orvell_testing::TempDir;

// Second layouts that sleep instead of parsing. Opening answers 42 pages and laying out again 43,
// so the logged page count tells which of the two ran.
struct Layouts : velmar_reader::app::SecondLayouts {
    std::chrono::milliseconds parse{0}, again{0};
    bool fail_open = false;
    int opens = 0, closes = 0;
    orvell_platform::Result<std::uint32_t> open(std::uint32_t, std::uint32_t) override {
        // Counted before the failure check, so an open that fails is counted too.
        ++opens;
        std::this_thread::sleep_for(parse);
        if (fail_open) return orvell_platform::fail(orvell_platform::ErrorKind::Other, "no room");
        return 42u;
    }
    orvell_platform::Result<std::uint32_t> lay_out_again(std::uint32_t, std::uint32_t) override {
        std::this_thread::sleep_for(again);
        return 43u;
    }
    void close() override { ++closes; }
};

TEST(Measure, ATapAfterTheWorkWaitsNothing) {
    auto [waited, result] = velmar_reader::app::measure([] { return 7; });
    EXPECT_EQ(waited, 0u);
    EXPECT_EQ(result, 7);
    // Work that outlasts the tap by about a second makes it wait.
    auto [long_wait, done] = velmar_reader::app::measure([] {
        std::this_thread::sleep_for(1200ms);
        return true;
    });
    // The logged lines put the tap 200 ms into the work, so 1200 ms of work leaves it waiting
    // about 1000 ms; asking for more than 500 leaves room for a busy machine.
    EXPECT_GT(long_wait, 500u);
    EXPECT_TRUE(done);
}

TEST(TapBound, GateDecidesWhetherTheSlotWorks) {
    TempDir d;
    // The two files sit on either side of the gate's limit: 100000 bytes still pass and 100001 do
    // not. Their content is no real book, which does not matter because Layouts never reads it.
    const auto small = d.file("small.epub", std::string(100000, 'x'));
    const auto big = d.file("big.epub", std::string(100001, 'x'));
    const auto empty = d.file("empty.epub", "");

    Layouts l;
    std::vector<std::string> lines;
    // Neither result that tap_bound gives in this test, so a status left unset would show.
    int status = -1;
    lines = said([&] { status = velmar_reader::app::tap_bound(l, big.string(), 1680, 1264); });
    EXPECT_EQ(status, 0);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].rfind("velmar-reader: " + big.string() +
                                 " is 100001 bytes, and the gate says no second layout: "
                                 "100001 bytes is over the 100000 a second layout",
                             0),
              0u)
        << lines[0];
    EXPECT_EQ(lines[1],
              "velmar-reader: with round 64's gate, a tap 200 ms into the idle slot waited 0 ms, and the slot "
              "did no engine work at all");
    EXPECT_EQ(lines[2],
              "velmar-reader: with the gate bypassed, the same tap waited 0 ms while the second layout "
              "parsed and laid the book out to 42 pages");
    EXPECT_EQ(lines[3], "velmar-reader: the bound holds: 0 ms against 500 ms, where round 58c was 0 ms");
    // One open for two measured taps: the gated slot did nothing, and only the run with the gate
    // bypassed opened a layout and gave it back.
    EXPECT_EQ(l.opens, 1);
    EXPECT_EQ(l.closes, 1);

    // A file of zero bytes is treated as a size that could not be read, not as a small book that
    // passes the gate.
    lines = said([&] { status = velmar_reader::app::tap_bound(l, empty.string(), 1680, 1264); });
    EXPECT_NE(lines[0].find("no second layout: this book's size could not be read"), std::string::npos);

    // A small book is opened in the slot; a slow open breaks the bound.
    Layouts slow;
    // The open outlasts the tap at 200 ms by about 1000 ms, twice the 500 ms bound, so the status
    // turns to 1.
    slow.parse = 1200ms;
    lines = said([&] { status = velmar_reader::app::tap_bound(slow, small.string(), 1680, 1264); });
    EXPECT_EQ(status, 1);
    EXPECT_NE(lines[0].find("the gate says a second layout may be opened at idle"), std::string::npos);
    EXPECT_NE(lines[1].find(", and the slot laid the book out to 42 pages"), std::string::npos);
    EXPECT_EQ(lines.back().rfind("velmar-reader: THE BOUND IS BROKEN: ", 0), 0u) << lines.back();
    EXPECT_TRUE(lines.back().ends_with(" ms is over the 500 ms nothing on the tap path may block for"));
    // The small book passes the gate, so both the gated and the bypassed run open a layout, and
    // each is closed.
    EXPECT_EQ(slow.closes, 2);
}

TEST(ResumeBound, ReadyLayoutMeansNoWork) {
    TempDir d;
    // 5000 bytes are well under the gate's limit, so both the parked wait and the idle slot decide
    // to open.
    const auto book = d.file("book.epub", std::string(5000, 'x'));
    Layouts l;
    int status = -1;
    auto lines = said([&] { status = velmar_reader::app::resume_bound(l, book.string(), 1264, 1680); });
    EXPECT_EQ(status, 0);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0],
              "velmar-reader: 5000 bytes in the parked wait, with the reopen latency bound: Open((1264, 1680))");
    EXPECT_EQ(lines[1], "velmar-reader: 5000 bytes in the idle slot: Open((1264, 1680))");
    EXPECT_EQ(lines[2].rfind("velmar-reader: the second layout parsed and laid the book out to 42 pages in ", 0), 0u);
    // The measured time in the middle of the line differs from run to run, so only the text on
    // both sides of it is compared.
    EXPECT_TRUE(lines[2].ends_with(" ms, and a resume 200 ms into it waited 0 ms")) << lines[2];
    // The 43 pages show that this step went through lay_out_again and not through a second open.
    EXPECT_EQ(lines[3].rfind("velmar-reader: the same second layout laid out again at 1264x1680 to 43 pages in ", 0),
              0u);
    EXPECT_EQ(lines[4],
              "velmar-reader: with the second layout ready, a tap 200 ms into the idle slot waited 0 ms and "
              "the slot did no engine work at all");
    EXPECT_EQ(
        lines[5].rfind("velmar-reader: the bound holds: 0 ms against 500 ms; the resume that lands mid-parse is 0 "
                       "ms of the parse's own ",
                       0),
        0u);
    // The layout opened in the parked wait serves the later steps as well and is given back once,
    // at the end.
    EXPECT_EQ(l.closes, 1);

    Layouts failing;
    // The failure ends the run with status 1 and the error's own text as the last line. As no
    // layout was obtained, close must not be called.
    failing.fail_open = true;
    lines = said([&] { status = velmar_reader::app::resume_bound(failing, book.string(), 1264, 1680); });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(lines.back(), "velmar-reader: the second layout would not open in the parked wait: no room");
    EXPECT_EQ(failing.closes, 0) << "nothing to give back after a failed open";
}

}  // namespace
