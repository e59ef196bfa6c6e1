// The light popover on the Kobo light rig (two LED controllers, a warm and
// a cold one), the whole app in this process driven pass by pass: "Light"
// opens the popover with both sliders, an end button's tap sets the
// controllers, a tap outside the card closes it.
#include "app/app.h"

#include <stdlib.h>

#include <cmath>
#include <fstream>

#include <gtest/gtest.h>

#include <QQuickItem>

#include "velmar_ui/testing/kobo_light_rig.h"
#include "velmar_ui/panel/fb.h"
#include "velmar_ui/services/touch.h"

namespace {

namespace fs = std::filesystem;
namespace fb = velmar_ui::fb;
namespace input = orvell_platform_linux::input;
namespace kobo = velmar_ui::e2e::kobo;
using input::Event;

// The Libra 2's panel is built landscape; the app stands it upright.
constexpr std::uint32_t kWidth = 1680, kHeight = 1264;

std::string level(const char* controller) {
    std::ifstream in(std::string("/sys/class/backlight/") + controller + "/brightness");
    std::string s;
    std::getline(in, s);
    return s;
}

TEST(SolitaireKobo, TheLightPopoverSetsBothControllers) {
    // The test's variables before the rig's threads start.
    kobo::LightRig rig(false, [](const fs::path& dir) { ::setenv("VELMAR_DATA_DIR", (dir / "data").c_str(), 1); });
    if (!rig.skip().empty()) GTEST_SKIP() << rig.skip();
    ASSERT_TRUE(rig.ready());
    ::unsetenv("VELMAR_TOUCH_MIRROR_X");
    ::unsetenv("VELMAR_TOUCH_MIRROR_Y");
    ::unsetenv("VELMAR_PANEL_FILE");
    ::unsetenv("ORVELL_IDLE_WORK_LOCK");

    velmar_solitaire::Options o;
    o.panel = rig.panel(kWidth, kHeight);
    o.input = []() -> orvell_platform::Result<input::Input> {
        auto in = input::Input::detached(input::InputKind::Basic, nullptr);
        in.x_max = kWidth - 1;
        in.y_max = kHeight - 1;
        return in;
    };
    o.card = rig / "onboard";
    o.mounts = rig / "mounts";
    auto opened = velmar_solitaire::App::open(o);
    ASSERT_TRUE(opened);
    auto& app = *opened;
    ASSERT_TRUE(app.loop().start());
    app.loop().inhibit().until.reset();
    ASSERT_EQ(app.platform().width(), 1264);
    // The raw touch point of a window point, through the one mapping (the
    // profile's mirroring, the panel's rotation), found by walking each axis.
    const velmar_ui::touch::Ranges ranges{0,
                                          std::int32_t(kWidth) - 1,
                                          0,
                                          std::int32_t(kHeight) - 1,
                                          rig.profile().touch_mirror_x,
                                          rig.profile().touch_mirror_y};
    const auto raw_of = [&](int x, int y) {
        const auto& panel = app.platform().shell().panel();
        for (int rx = 0; rx < int(kWidth); ++rx)
            for (int ry = 0; ry < int(kHeight); ++ry) {
                const auto at = velmar_ui::touch::to_window(ranges, panel, rx, ry);
                if (int(at.x) == x && int(at.y) == y) return std::pair{rx, ry};
            }
        return std::pair{-1, -1};
    };
    const auto tap = [&](int x, int y) {
        const auto [rx, ry] = raw_of(x, y);
        ASSERT_GE(rx, 0) << x << "," << y;
        app.loop().inject(Event::touch_down(rx, ry));
        app.loop().inject(Event::touch_up(rx, ry));
        const auto end = app.loop().pass();
        ASSERT_FALSE(end) << int(end->why) << " " << end->detail;
    };
    const auto popover = [&] { return app.platform().host().root()->findChild<QQuickItem*>("LightPopover"); };
    const std::string warm = level("0-0036"), cold = level("1-0036");
    ASSERT_EQ(warm, "600");
    ASSERT_EQ(cold, "400");

    // "Light", right-aligned under the header's right end, opens it.
    tap(1150, 60);
    ASSERT_TRUE(app.play().light_open);
    ASSERT_NE(popover(), nullptr);
    // The brightness slider's right end button, in the card from x 320:
    // the level goes up one percent and both controllers are set.
    const float before = app.play().brightness;
    tap(320 + 40 + 800 - 50, 120 + 116 + 54);
    EXPECT_NEAR(app.play().brightness, std::round(before * 100 + 1) / 100, 1e-4);
    EXPECT_TRUE(level("0-0036") != warm || level("1-0036") != cold) << level("0-0036") << " " << level("1-0036");
    // Below the panel, inside the card: nothing.
    tap(700, 545);
    EXPECT_TRUE(app.play().light_open);
    // Outside the card: closed.
    tap(100, 900);
    EXPECT_FALSE(app.play().light_open);
    ASSERT_FALSE(app.loop().pass());
    EXPECT_EQ(popover(), nullptr);
    ::unsetenv("VELMAR_DATA_DIR");
}

}  // namespace

int main(int argc, char** argv) {
    orvell_testbed::ensure_preload(argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
