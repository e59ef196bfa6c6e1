// velmar-sudoku on the Kobo light rig: a recorded finger opens the light
// sheet from "Light", steps the brightness up with the slider's knob and
// closes the sheet with a tap outside it, each tap once the panel shows the
// one before it.
#include "app/app.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include "game/game.h"
#include "velmar_ui/testing/kobo_light_rig.h"

namespace {

namespace kobo = velmar_ui::e2e::kobo;

TEST(SudokuOnKobo, TheLightSheetOpensStepsTheLedsAndCloses) {
    // The test's variables before the rig's threads start.
    kobo::LightRig rig(
        true, [](const std::filesystem::path& dir) { ::setenv("VELMAR_DATA_DIR", (dir / "data").c_str(), 1); });
    if (!rig.skip().empty()) GTEST_SKIP() << rig.skip();
    ASSERT_TRUE(rig.ready());
    // The Libra 2's panel is built landscape; held this way the surface is
    // 1264 x 1680, half a turn from the panel's own order (the recorded
    // window points are turned so in testdata/devices/generate.py).
    rig.hold("landscape-buttons-up");
    orvell_testing::put(rig / "data/puzzle.save",
                        velmar_sudoku::sudokugame::Game::from_puzzle(
                            velmar_ui::sudokugen::generate(velmar_ui::sudokugen::Level::Steady, 1))
                            .to_text());
    velmar_sudoku::Options o;
    o.card = rig / "onboard";
    o.mounts = rig / "mounts";
    o.panel = rig.panel();

    const std::string leds_before = kobo::leds();
    const auto taps = rig.taps_of("sudoku-light-kobo");
    ASSERT_EQ(taps.size(), 3u);
    const int status = rig.run([&] { return velmar_sudoku::main_entry(o); },
                               {{.shows = kobo::shows_all(rig, {"Sudoku", "Light"})},
                                {.touch = taps[0], .shows = kobo::shows_all(rig, {"Natural light", "Brightness"})},
                                {.touch = taps[1], .shows = kobo::leds_leave(leds_before)},
                                {.touch = taps[2], .shows = kobo::reads(rig, [](const std::string& t) {
                                                       return t.find("Brightness") == std::string::npos &&
                                                              t.find("Sudoku") != std::string::npos;
                                                   })}});
    EXPECT_EQ(status, 0);
    ASSERT_EQ(rig.walked(), 4u) << "the panel read: " << rig.seen()[rig.walked() < 4 ? rig.walked() : 3];
    const auto& seen = rig.seen();
    EXPECT_NE(seen[0].find("Light"), std::string::npos) << seen[0];
    EXPECT_NE(seen[1].find("Brightness"), std::string::npos) << seen[1];
    EXPECT_EQ(seen[1].find("One reading light"), std::string::npos) << "two controllers give warmth: " << seen[1];
    EXPECT_NE(seen[2], leds_before) << "the knob moved the LEDs";
    EXPECT_NE(seen[3].find("Sudoku"), std::string::npos) << seen[3];
}

}  // namespace

int main(int argc, char** argv) {
    orvell_testbed::ensure_preload(argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
