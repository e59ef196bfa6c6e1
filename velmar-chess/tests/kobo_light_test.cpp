// velmar-chess on the Kobo light rig, against Debian's GNU Chess: a recorded
// finger opens the light popover from "Light", steps the brightness up with
// the slider's knob and closes the sheet with a tap outside it, each tap once
// the panel shows what the one before did.
#include "app/app.h"

#include <stdlib.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "velmar_ui/testing/kobo_light_rig.h"

namespace {

namespace fs = std::filesystem;
namespace kobo = velmar_ui::e2e::kobo;

// The board's stipple and pieces are left out (they drown the words on a
// page read whole), except where the light card covers them.
const kobo::PanelRead kRead{.paper =
                                [](std::size_t x, std::size_t y) {
                                    const bool board = x >= 68 && x <= 1196 && y >= 303 && y <= 1431;
                                    const bool card = x >= 317 && x <= 1203 && y >= 117 && y <= 563;
                                    return board && !card;
                                },
                            .keep_in = "CHESS_E2E_KEEP"};

bool has(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

TEST(ChessOnKobo, TheLightPopoverOpensStepsTheLedsAndCloses) {
    if (!fs::exists("/usr/games/gnuchess")) GTEST_SKIP() << "Debian's gnuchess is needed";
    // The test's variables before the rig's threads start.
    kobo::LightRig rig(true, [](const fs::path& dir) {
        ::setenv("VELMAR_DATA_DIR", (dir / "data").c_str(), 1);
        ::setenv("VELMAR_APP_DIR", (dir / "app").c_str(), 1);
    });
    if (!rig.skip().empty()) GTEST_SKIP() << rig.skip();
    ASSERT_TRUE(rig.ready());
    // The Libra 2's panel is built landscape; held this way the surface is
    // 1264 x 1680, half a turn from the panel's own order (the recorded
    // window points are turned so in testdata/devices/generate.py).
    rig.hold("landscape-buttons-up");
    // The engine in the app's folder.
    fs::create_directories(rig / "app");
    fs::create_symlink("/usr/games/gnuchess", rig / "app" / "gnuchess");
    velmar_chess::Options o;
    o.card = rig / "onboard";
    o.mounts = rig / "mounts";
    o.panel = rig.panel();

    const std::string leds_before = kobo::leds();
    const auto taps = rig.taps_of("chess-light-kobo");
    ASSERT_EQ(taps.size(), 3u);
    // A busy machine can be read between the changed rows of one update:
    // each wait is for the whole sheet, shown or gone.
    const auto reads = [&](std::function<bool(const std::string&)> done) {
        return kobo::reads(rig, std::move(done), kRead);
    };
    const int status =
        rig.run([&] { return velmar_chess::main_entry(o); },
                {{.shows = kobo::shows_all(rig, {"Your move", "Light"}, kRead)},
                 {.touch = taps[0],
                  .shows = reads([](const std::string& t) { return has(t, "Natural light") && has(t, "Brightness"); })},
                 {.touch = taps[1], .shows = kobo::leds_leave(leds_before)},
                 {.touch = taps[2], .shows = reads([](const std::string& t) {
                                        return !has(t, "Brightness") && !has(t, "Natural light") && has(t, "Chess");
                                    })}});
    EXPECT_EQ(status, 0);
    ASSERT_EQ(rig.walked(), 4u) << "the panel read: " << rig.seen()[rig.walked() < 4 ? rig.walked() : 3] << " after "
                                << rig.calls() << " panel calls";
    const auto& seen = rig.seen();
    EXPECT_TRUE(has(seen[0], "Light")) << seen[0];
    EXPECT_TRUE(has(seen[1], "Brightness")) << seen[1];
    EXPECT_TRUE(has(seen[1], "Natural light")) << seen[1];
    EXPECT_FALSE(has(seen[1], "One reading light")) << "two controllers give warmth: " << seen[1];
    EXPECT_NE(seen[2], leds_before) << "the knob moved the LEDs";
    EXPECT_FALSE(has(seen[3], "Brightness")) << seen[3];
    EXPECT_TRUE(has(seen[3], "Chess")) << seen[3];
}

}  // namespace

int main(int argc, char** argv) {
    orvell_testbed::ensure_preload(argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
