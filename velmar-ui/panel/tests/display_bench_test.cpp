// The display owner's two bench settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "orvell_testing/process.h"
#include "velmar_ui/panel/display.h"
#include "velmar_ui/panel/display_server.h"

namespace display = velmar_ui::display;
using display::BenchFault;
using display::HoldOver;
using orvell_testing::in_child;
using std::chrono::milliseconds;

TEST(DisplayBench, FaultWords) {
    using display::parse_bench_fault;
    EXPECT_EQ(parse_bench_fault(std::nullopt), (std::pair<std::optional<BenchFault>, std::string>{}));
    EXPECT_EQ(parse_bench_fault(std::string_view("dri\xffve")).first, std::nullopt);
    EXPECT_EQ(parse_bench_fault(std::string_view("dri\xffve")).second, "");
    EXPECT_EQ(parse_bench_fault("memfd").first, BenchFault::Memfd);
    EXPECT_EQ(parse_bench_fault("seals").first, BenchFault::Seals);
    auto [drive, loud] = parse_bench_fault(" drive\n");
    EXPECT_EQ(drive, BenchFault::Drive);
    EXPECT_EQ(loud,
              "velmar-ui: display: ORVELL_DISPLAY_FAULT= drive\n: THIS SESSION IS A BENCH FAULT RUN and will "
              "fail on purpose. Nothing here is a fault of the board.");
    auto [none, line] = parse_bench_fault("Drive");
    EXPECT_EQ(none, std::nullopt);
    EXPECT_EQ(line,
              "velmar-ui: display: ORVELL_DISPLAY_FAULT=\"Drive\" is not memfd, seals or drive; nothing is "
              "being failed on purpose");
}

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

    EXPECT_EQ(display::hold_over_of(std::nullopt), (std::pair{HoldOver{milliseconds(2000), false}, std::string()}));
    EXPECT_EQ(display::hold_over_of("86400001"),
              (std::pair{HoldOver{milliseconds(2000), false},
                         std::string("velmar-ui: display: ORVELL_GOVERNOR_HOLD_OVER_MS=\"86400001\" is not a hold-over "
                                     "in milliseconds (0 is the session-long hold, and 86400000 ms is the longest "
                                     "there is); the hold-over stays at 2000 ms")}));
    EXPECT_EQ(display::hold_over_of("0"),
              (std::pair{HoldOver{milliseconds(86400000), true},
                         std::string("velmar-ui: display: ORVELL_GOVERNOR_HOLD_OVER_MS=\"0\": the clock goes back to "
                                     "the board's own governor 86400000 ms after the raise that took it, and the poll "
                                     "bound carries the same number. This was asked for and is not the shipped 2000 "
                                     "ms.")}));
    EXPECT_EQ(display::hold_over_of("+250").first, (HoldOver{milliseconds(250), true}));
}

// Both settings are read once per process: later changes of the environment
// change nothing, and each reading is logged once.
TEST(DisplayBench, ReadOncePerProcess) {
    const auto child = in_child([] {
        ::setenv("ORVELL_DISPLAY_FAULT", "seals", 1);
        ::setenv("ORVELL_GOVERNOR_HOLD_OVER_MS", "750", 1);
        bool same = display::bench_fault() == BenchFault::Seals && display::hold_over().hold == milliseconds(750);
        ::setenv("ORVELL_DISPLAY_FAULT", "drive", 1);
        ::setenv("ORVELL_GOVERNOR_HOLD_OVER_MS", "5", 1);
        same = same && display::bench_fault() == BenchFault::Seals && display::hold_over().hold == milliseconds(750) &&
               display::hold_over().overridden;
        return same ? 0 : 1;
    });
    EXPECT_EQ(child.status, 0);
    const std::string& said = child.err;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << said;
    EXPECT_NE(said.find("ORVELL_DISPLAY_FAULT=seals: THIS SESSION IS A BENCH FAULT RUN"), std::string::npos);
    EXPECT_NE(said.find("ORVELL_GOVERNOR_HOLD_OVER_MS=\"750\": the clock goes back"), std::string::npos);
}
