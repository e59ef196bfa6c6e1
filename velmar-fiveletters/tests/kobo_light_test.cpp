// velmar-fiveletters on the Kobo light rig, held the way that leaves the
// Libra 2's landscape panel unturned, so the window stands upright on it:
// the header's "Light" opens the shared light sheet, a tap on its
// brightness slider reaches the front light's sysfs level, and a tap beside
// the card closes it.
#include "app/app.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include "velmar_ui/testing/kobo_light_rig.h"

namespace {

namespace kobo = velmar_ui::e2e::kobo;

TEST(FiveLettersKobo, TheLightSheetOpensSetsTheFrontLightAndCloses) {
    // The test's variables before the rig's threads start.
    kobo::LightRig rig(true, [](const std::filesystem::path& dir) {
        ::setenv("VELMAR_APP_DIR", VELMAR_FIVELETTERS_APP_DIR, 1);
        ::setenv("VELMAR_DATA_DIR", (dir / "data").c_str(), 1);
    });
    if (!rig.skip().empty()) GTEST_SKIP() << rig.skip();
    ASSERT_TRUE(rig.ready());
    std::filesystem::create_directories(rig / "data");
    rig.hold("landscape-buttons-down");
    const std::filesystem::path level = "/sys/class/backlight/0-0036/brightness";
    const std::string before = orvell_testing::slurp(level);
    ASSERT_FALSE(before.empty()) << "the testbed's front light";
    velmar_fiveletters::Options o;
    o.panel = rig.panel();

    // Window points of the Kobo's glass: "Light" in the header, the
    // brightness track (x 473 to 1047 at y 290), beside the card.
    const kobo::PanelRead upright{.turned = false};
    std::string after;
    const int status =
        rig.run([&] { return velmar_fiveletters::main_entry(o); },
                {{.shows = kobo::shows_all(rig, {"Five letters", "Light"}, upright)},
                 {.touch = rig.stroke("light", std::to_string(kobo::kWidth - 200) + ",60"),
                  .shows = kobo::shows_all(rig, {"Brightness", "Natural light"}, upright)},
                 {.touch = rig.stroke("slider", std::to_string(473 + 574 * 3 / 4) + ",290"),
                  .shows = [&](std::string&) { return (after = orvell_testing::slurp(level)) != before; }},
                 {.touch = rig.stroke("beside", "200,1000"), .shows = [&](std::string& seen) {
                      seen = rig.words(upright);
                      return seen.find("Brightness") == std::string::npos && seen.find("Five") != std::string::npos;
                  }}});
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(rig.drawn()) << "no EPDC call drove the panel";
    ASSERT_EQ(rig.walked(), 4u) << rig.seen()[std::min<std::size_t>(rig.walked(), 3)];
    EXPECT_NE(rig.seen()[0].find("Light"), std::string::npos) << rig.seen()[0];
    EXPECT_NE(rig.seen()[1].find("Natural light"), std::string::npos) << rig.seen()[1];
    EXPECT_GT(std::stoi(after.empty() ? "0" : after), std::stoi(before)) << after;
}

}  // namespace

int main(int argc, char** argv) {
    orvell_testbed::ensure_preload(argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
