// The display owner's two bench settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "orvell_testing/process.h"
#include "velmar_ui/panel/display.h"
#include "velmar_ui/panel/display_server.h"

namespace display = velmar_ui::display;
using display::BenchFault;
using display::HoldOver;
using std::chrono::milliseconds;

// The parser returns the fault and the line to log. The two are independent: a misspelt word gives
// a line without a fault.
TEST(DisplayBench, FaultWords) {
    using display::parse_bench_fault;
    // An unset variable gives neither a fault nor a line.
    EXPECT_EQ(parse_bench_fault(std::nullopt), (std::pair<std::optional<BenchFault>, std::string>{}));
    // The byte 0xff cannot occur in UTF-8 text; such a value is passed over with no line at all,
    // unlike a readable but unknown word.
    EXPECT_EQ(parse_bench_fault(std::string_view("dri\xffve")).first, std::nullopt);
    EXPECT_EQ(parse_bench_fault(std::string_view("dri\xffve")).second, "");
    EXPECT_EQ(parse_bench_fault("memfd").first, BenchFault::Memfd);
    EXPECT_EQ(parse_bench_fault("seals").first, BenchFault::Seals);
    // White space around the word is dropped for matching, yet the line repeats the value as it
    // was set, newline included.
    auto [drive, loud] = parse_bench_fault(" drive\n");
    EXPECT_EQ(drive, BenchFault::Drive);
    EXPECT_EQ(loud,
              "velmar-ui: display: ORVELL_DISPLAY_FAULT= drive\n: THIS SESSION IS A BENCH FAULT RUN and will "
              "fail on purpose. Nothing here is a fault of the board.");
    // Matching is case-sensitive, so the capital D makes this an unknown word.
    auto [none, line] = parse_bench_fault("Drive");
    EXPECT_EQ(none, std::nullopt);
    EXPECT_EQ(line,
              "velmar-ui: display: ORVELL_DISPLAY_FAULT=\"Drive\" is not memfd, seals or drive; nothing is "
              "being failed on purpose");
}

// Accepted values run from 1 to 86400000 ms, which is 24 hours, and 0 stands for that longest
// hold. One plus sign and surrounding spaces are allowed; a unit, a minus sign or a number too big
// for 64 bits gives nullopt.
TEST(DisplayBench, HoldOverValues) {
    const struct {
        const char* text;
        std::optional<milliseconds> want;
    } cases[] = {
        {"0", milliseconds(86400000)},
        {" +250 ", milliseconds(250)},
        {"86400000", milliseconds(86400000)},
        {"1", milliseconds(1)},
        {"86400001", std::nullopt},
        {"-5", std::nullopt},
        {"+", std::nullopt},
        {"", std::nullopt},
        {"250ms", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"++1", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(display::parse_hold_over(c.text), c.want) << '"' << c.text << '"';

    // Unset and rejected values both keep 2000 ms with the overridden flag false; the difference
    // is that a rejected one also gives a line saying why.
    EXPECT_EQ(display::hold_over_of(std::nullopt), (std::pair{HoldOver{milliseconds(2000), false}, std::string()}));
    EXPECT_EQ(display::hold_over_of("86400001"),
              (std::pair{HoldOver{milliseconds(2000), false},
                         std::string("velmar-ui: display: ORVELL_GOVERNOR_HOLD_OVER_MS=\"86400001\" is not a hold-over "
                                     "in milliseconds (0 is the session-long hold, and 86400000 ms is the longest "
                                     "there is); the hold-over stays at 2000 ms")}));
    // The line quotes the 0 as written but names the 86400000 ms it was turned into.
    EXPECT_EQ(display::hold_over_of("0"),
              (std::pair{HoldOver{milliseconds(86400000), true},
                         std::string("velmar-ui: display: ORVELL_GOVERNOR_HOLD_OVER_MS=\"0\": the clock goes back to "
                                     "the board's own governor 86400000 ms after the raise that took it, and the poll "
                                     "bound carries the same number. This was asked for and is not the shipped 2000 "
                                     "ms.")}));
    EXPECT_EQ(display::hold_over_of("+250").first, (HoldOver{milliseconds(250), true}));
}

// Both settings are read once per process: later changes of the environment
// change nothing, and each reading is logged once. The process is one of its
// own, this program started afresh with the settings in its environment: a
// forked child would inherit what this process read already (its other tests
// open surfaces too).
TEST(DisplayBenchChild, DISABLED_ReadsBothOnce) {
    // These first calls fix both values for the life of the process. The expected results come
    // from the environment that ReadOncePerProcess sets, so this test fails when started without
    // it.
    EXPECT_EQ(display::bench_fault(), BenchFault::Seals);
    EXPECT_EQ(display::hold_over().hold, milliseconds(750));
    ::setenv("ORVELL_DISPLAY_FAULT", "drive", 1);
    ::setenv("ORVELL_GOVERNOR_HOLD_OVER_MS", "5", 1);
    EXPECT_EQ(display::bench_fault(), BenchFault::Seals);
    EXPECT_EQ(display::hold_over().hold, milliseconds(750));
    EXPECT_TRUE(display::hold_over().overridden);
}

TEST(DisplayBench, ReadOncePerProcess) {
    // The link names the running test binary, which is started again with a filter for the one
    // disabled test.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // The order of the redirections matters: stderr goes to the captured output first, and only
    // then is stdout discarded, so the test runner's own report does not mix with the log lines.
    const auto out = orvell_testing::run(
        "ORVELL_DISPLAY_FAULT=seals ORVELL_GOVERNOR_HOLD_OVER_MS=750 " + orvell_testing::sh(self) +
        " --gtest_also_run_disabled_tests --gtest_filter=DisplayBenchChild.DISABLED_ReadsBothOnce --gtest_brief=1 "
        "2>&1 >/dev/null");
    ASSERT_TRUE(out) << "the fresh process failed";
    const std::string& said = *out;
    // The child calls bench_fault twice and hold_over three times, yet two lines in all are
    // expected, one per setting.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << said;
    EXPECT_NE(said.find("ORVELL_DISPLAY_FAULT=seals: THIS SESSION IS A BENCH FAULT RUN"), std::string::npos) << said;
    EXPECT_NE(said.find("ORVELL_GOVERNOR_HOLD_OVER_MS=\"750\": the clock goes back"), std::string::npos) << said;
}
