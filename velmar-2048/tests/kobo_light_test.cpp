// velmar-2048 on the Kobo light rig, the portrait page unturned
// (VELMAR_FB_ROTATE=0, as the testbed's touches are written): the header's
// "Light" opens the light sheet, a slider lifted and an end button tapped
// each set the testbed's two LED controllers, a tap beside the card closes
// it. Fingers are written by testdata/devices/generate.py through the
// Kobo's x mirroring; the sheet is told by the black its card adds.
#include "app/app.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include "game/tilesboard.h"
#include "velmar_ui/testing/kobo_light_rig.h"

namespace {

namespace kobo = velmar_ui::e2e::kobo;
using orvell_testing::slurp;

// How many pixels of the panel's RGB565 memory are black (-1: unreadable).
long black(const std::filesystem::path& fb0) {
    const std::string bytes = slurp(fb0);
    if (bytes.size() < std::size_t{kobo::kWidth} * kobo::kHeight * 2) return -1;
    long n = 0;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) n += bytes[i] == 0 && bytes[i + 1] == 0;
    return n;
}

// The panel's memory starts black (the plain file is zeros): the page is
// there once less than half of it is.
constexpr long kPaper = long{kobo::kWidth} * kobo::kHeight / 2;

TEST(TilesOnKobo, TheLightSheetSetsTheLeds) {
    // The test's variables before the rig's threads start.
    kobo::LightRig rig(
        false, [](const std::filesystem::path& dir) { ::setenv("VELMAR_DATA_DIR", (dir / "data").c_str(), 1); });
    if (!rig.skip().empty()) GTEST_SKIP() << rig.skip();
    ASSERT_TRUE(rig.ready());
    if (!velmar_ui::e2e::have("python3")) GTEST_SKIP() << "generate.py writes the touches";
    rig.unturned();
    velmar_2048::tilesboard::Board board;
    board.cells = {2, 2, 0, 0, 4, 0, 4, 0, 0, 0, 0, 8, 0, 0, 0, 0};
    orvell_testing::put(rig / "data/game.save", board.to_save_text());
    velmar_2048::Options o;
    o.panel = rig.panel();

    // The card (880 x 440, a 3-pixel border and its words) adds black to
    // the page.
    long page = -1;
    const auto card = [&] { return black(rig.fb0()) > page + 5000; };
    const std::string at_start = kobo::leds();
    std::string after_drag;
    // Window points: "Light" in the header; the brightness track (x 473 to
    // 1047 at y 290); the warmth slider's right end button, centre (1150,
    // 494); beside the card.
    const int status =
        rig.run([&] { return velmar_2048::main_entry(o); },
                {{.shows =
                      [&](std::string& seen) {
                          seen = std::to_string(page = black(rig.fb0()));
                          return page > 0 && page < kPaper;
                      }},
                 {.touch = rig.stroke("light", "1150,60"),
                  .shows =
                      [&](std::string& seen) {
                          seen = std::to_string(black(rig.fb0()));
                          return card();
                      }},
                 {.touch = rig.stroke("drag", "600,290;757,290"),
                  .shows = [&](std::string& seen) { return (after_drag = seen = kobo::leds()) != at_start; }},
                 {.touch = rig.stroke("warmer", "1150,494"),
                  .shows = [&](std::string& seen) { return (seen = kobo::leds()) != after_drag; }},
                 {.touch = rig.stroke("beside", "600,1400"), .shows = [&](std::string&) { return !card(); }}});
    EXPECT_EQ(status, 0);
    EXPECT_EQ(rig.walked(), 5u) << "the LEDs read " << kobo::leds() << " against " << at_start
                                << " at the start; black pixels " << rig.seen()[0] << " on the page, then "
                                << rig.seen()[1];
    // Nothing on the board moved meanwhile.
    EXPECT_EQ(slurp(rig / "data/game.save"), board.to_save_text());
}

}  // namespace

int main(int argc, char** argv) {
    orvell_testbed::ensure_preload(argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
