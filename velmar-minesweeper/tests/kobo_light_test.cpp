// velmar-minesweeper on the Kobo light rig, the panel unturned: "Light"
// opens the card, a tap on its brightness track sets the front light's
// controllers, a tap beside the card closes it.
#include "app/app.h"

#include <stdlib.h>
#include <regex>

#include <gtest/gtest.h>

#include "velmar_ui/device/sysfs.h"
#include "velmar_ui/testing/kobo_light_rig.h"

namespace {

namespace kobo = velmar_ui::e2e::kobo;

// Path of a recorded touch sequence, by its bare name.
std::string events(const char* name) { return std::string(ORVELL_TESTDATA_DEVICES) + "/events/" + name + ".events"; }

TEST(MinesweeperKobo, TheLightCardSetsTheFrontLightAndClosesBesideIt) {
    // The test's variables before the rig's threads start.
    kobo::LightRig rig(true, [](const std::filesystem::path& dir) {
        ::setenv("VELMAR_DATA_DIR", dir.c_str(), 1);
        ::setenv("VELMAR_PANEL_FILE", (dir / "panel").c_str(), 1);
    });
    if (!rig.skip().empty()) GTEST_SKIP() << rig.skip();
    ASSERT_TRUE(rig.ready());
    ::setenv("VELMAR_AUTO_ROTATE", "0", 1);
    velmar_minesweeper::Options o;
    o.panel = rig.panel();
    // Read before the app starts, as the level that the slide's result is compared with.
    const auto [before, warmth_before, both] = velmar_ui::sysfs::frontlight_levels("/sys/class/backlight");
    ASSERT_TRUE(both);
    const kobo::PanelRead upright{.turned = false};
    // Starts equal to `before`, so if the slide step is never reached the final comparison fails.
    float after = before;
    // The app's own entry point runs under the rig while the steps are walked in order; the first
    // has no touch and only looks for the opening board.
    const int status = rig.run(
        [&] { return velmar_minesweeper::main_entry(o); },
        {{.shows = kobo::shows(rig, "mines left", upright)},
         {.touch = events("minesweeper-light-open-kobo"), .shows = kobo::shows(rig, "Brightness", upright)},
         {.touch = events("minesweeper-light-slide-kobo"),
          .shows =
              [&](std::string&) {
                  // Read back from sysfs rather than from the screen, so a redrawn knob alone
                  // doesn't pass. Any change ends the step; its direction is checked after the
                  // run.
                  after = std::get<0>(velmar_ui::sysfs::frontlight_levels("/sys/class/backlight"));
                  return after != before;
              }},
         {.touch = events("minesweeper-light-close-kobo"), .shows = [&](std::string& seen) {
              seen = rig.words(upright);
              // Both are needed: a blank screen also lacks "Brightness".
              return seen.find("Brightness") == std::string::npos && seen.find("mines left") != std::string::npos;
          }}});
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(rig.drawn()) << "no EPDC call drove the panel";
    // Four steps have indexes 0 to 3, so the index is capped at 3 for when all four were walked.
    ASSERT_EQ(rig.walked(), 4u) << rig.seen()[std::min<std::size_t>(rig.walked(), 3)];
    EXPECT_GT(after, before) << "the track's tap right of the knob set no brighter light";
    // The leading group keeps a longer number such as 110 from matching. Ten left means that no
    // touch left a flag on the board.
    EXPECT_TRUE(std::regex_search(rig.seen()[3], std::regex("(^|\\D)10 mines left"))) << rig.seen()[3];
}

}  // namespace

int main(int argc, char** argv) {
    // Called while argv is still complete, since InitGoogleTest removes the flags it recognises.
    orvell_testbed::ensure_preload(argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
