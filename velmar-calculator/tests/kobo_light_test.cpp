// velmar-calculator on the Kobo light rig, the panel upright and unturned
// (VELMAR_FB_ROTATE=0, so the recorded taps' window points are the
// panel's): the "Light" control opens the sheet over the pad; its end
// button and a lift on its track set the LEDs; a tap beside the card
// closes it.
#include "app/app.h"

#include <stdlib.h>

#include <cmath>

#include <gtest/gtest.h>

#include "velmar_ui/device/sysfs.h"
#include "velmar_ui/testing/kobo_light_rig.h"

namespace {

namespace kobo = velmar_ui::e2e::kobo;
using orvell_testing::slurp;

// Where the sheet's card (x 320, y 120 on this window) shows the panel's
// title and the brightness in percent; the header's title. CALC_KEEP=DIR
// keeps the last panel read, upright, to look at.
kobo::PanelRead box(int left, int top, int width, int height) {
    return {.turned = false,
            .ocr = {.region = velmar_ui::e2e::Region{left, top, width, height}, .psm = 7, .trim = true},
            .keep_in = "CALC_KEEP"};
}
const kobo::PanelRead kHeader = box(64, 121, 700, 90), kTitle = box(355, 145, 400, 70),
                      kPercent = box(355, 208, 200, 45);

TEST(CalculatorKobo, TheLightSheetSetsTheLedsAndClosesBesideItsCard) {
    kobo::LightRig rig;
    if (!rig.skip().empty()) GTEST_SKIP() << rig.skip();
    ASSERT_TRUE(rig.ready());
    rig.unturned();
    velmar_calculator::Options o;
    o.card = rig / "onboard";
    o.mounts = rig / "mounts";
    std::filesystem::create_directories(o.card);
    orvell_testing::put(o.mounts, "/dev/mmcblk0p3 " + o.card.string() + " vfat rw 0 0\n");
    o.panel = rig.panel();
    const std::filesystem::path cold = "/sys/class/backlight/1-0036/brightness";
    const std::string cold_before = slurp(cold);
    // The sheet opens on the level the LEDs have; the end button adds 1 %.
    const float start = std::get<0>(velmar_ui::sysfs::frontlight_levels("/sys/class/backlight"));
    const std::string stepped = std::to_string(static_cast<int>(std::lround(start * 100)) + 1) + "%";
    const auto reads = [&](const kobo::PanelRead& at, const std::string& text) {
        return [&rig, at, text](std::string& seen) { return (seen = rig.words(at)) == text; };
    };

    float brightness_after_drag = -1;
    int percent_greys = -1;
    const int status = rig.run(
        [&] { return velmar_calculator::main_entry(o); },
        {{.shows = reads(kHeader, "Calculator")},
         // The sheet's card, hung under "Light", with its title.
         {.touch = "calculator-light-kobo", .shows = reads(kTitle, "Brightness")},
         {.touch = "calculator-brighter-kobo",
          .shows = [&](std::string& seen) { return (seen = slurp(cold)) != cold_before; }},
         {.shows = reads(kPercent, stepped)},
         {.touch = "calculator-drag-kobo",
          .shows =
              [&](std::string& seen) {
                  if ((seen = rig.words(kPercent)) != "70%") return false;
                  percent_greys = kobo::greys(rig.fb0(), 355, 208, 200, 45);
                  brightness_after_drag = std::get<0>(velmar_ui::sysfs::frontlight_levels("/sys/class/backlight"));
                  return true;
              }},
         {.touch = "calculator-outside-kobo",
          .shows = [&](std::string& seen) { return (seen = rig.words(kTitle)) != "Brightness"; }}});
    EXPECT_EQ(status, 0);
    // The end button stepped the level up and the LEDs followed at once;
    // the drag's lift set 70 %.
    ASSERT_EQ(rig.walked(), 6u) << "the panel read: " << rig.seen()[std::min<std::size_t>(rig.walked(), 5)];
    EXPECT_NEAR(brightness_after_drag, 0.70f, 0.01f);
    // While the sheet is open nothing is two-toned: its grey percent stays
    // grey after the fast updates of the drag.
    EXPECT_GT(percent_greys, 0);
}

}  // namespace

int main(int argc, char** argv) {
    orvell_testbed::ensure_preload(argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
