// velmar-calculator's loop in this process on a Kobo Libra 2 testbed: the
// panel the EPDC calls over a mapped file (umockdev cannot map a
// framebuffer), the front light's two LED controllers in the testbed's
// sysfs, recorded taps on the light sheet. The lifecycle's handlers live once
// per process: one run per process.
#include "lib/run.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "orvell_platform/profile.h"
#include "orvell_platform_linux/mxcfb.h"
#include "orvell_testbed/testbed.h"
#include "orvell_testing/files.h"
#include "velmar_ui/kobo_rig.h"
#include "velmar_ui/fb.h"
#include "velmar_ui/sysfs.h"

namespace {

namespace fs = std::filesystem;
namespace fb = velmar_ui::fb;
using namespace std::chrono_literals;
namespace kobo = velmar_ui::e2e::kobo;
using kobo::plain_device;
using orvell_testing::slurp;

// The Libra 2's panel held upright and unturned (VELMAR_FB_ROTATE=0), so
// the recorded taps' window points are the panel's.
constexpr std::uint32_t kWidth = kobo::kWidth, kHeight = kobo::kHeight;

using kobo::greys;

std::string ocr_panel(const fs::path& fb0, const fs::path& out, int left, int top, int width, int height) {
    return kobo::ocr_panel(
        fb0, out, {.turned = false, .ocr = {.region = velmar_ui::e2e::Region{left, top, width, height}, .psm = 7, .trim = true}});
}

// Where the sheet's card (x 320, y 120 on this window) shows the panel's
// title and the brightness in percent, as left, top, width, height.
struct Box {
    int left, top, width, height;
};
constexpr Box kTitle{355, 145, 400, 70}, kPercent{355, 208, 200, 45};

bool within(std::chrono::milliseconds limit, const std::function<bool()>& done) {
    return velmar_ui::e2e::within(limit, done, 50ms);
}

// The "Light" control opens the sheet over the pad; its end button and a
// lift on its track set the LEDs; a tap beside the card closes it.
TEST(CalculatorKobo, TheLightSheetSetsTheLedsAndClosesBesideItsCard) {
    if (std::system("command -v tesseract >/dev/null 2>&1") != 0) GTEST_SKIP() << "tesseract reads the panel";
    orvell_testbed::Testbed tb("kobo-libra2");
    if (!orvell_testbed::preload_active()) GTEST_SKIP() << "umockdev's preload is needed: " << tb.error();
    ASSERT_TRUE(tb.ok()) << tb.error();
    auto profile = orvell_platform::require_supported();
    ASSERT_TRUE(profile) << profile.error().text();
    ASSERT_TRUE(orvell_platform::capabilities().frontlight);
    ::setenv("VELMAR_FB_ROTATE", "0", 1);
    orvell_platform_linux::mxcfb::IoctlRecorder recorder;
    orvell_testing::TempDir d;

    velmar_calculator::RunOptions o;
    o.card = d / "onboard";
    o.mounts = d / "mounts";
    fs::create_directories(o.card);
    orvell_testing::put(o.mounts, "/dev/mmcblk0p3 " + o.card.string() + " vfat rw 0 0\n");
    const fs::path fb0 = d / "fb0";
    o.panel.emplace(fb0, [&](const fs::path& p) { return fb::Framebuffer::open_mapped(**profile, p, plain_device(p)); });
    const fs::path cold = "/sys/class/backlight/1-0036/brightness", warm = "/sys/class/backlight/0-0036/brightness";
    const std::string cold_before = slurp(cold), warm_before = slurp(warm);
    // The sheet opens on the level the LEDs have; the end button adds 1 %.
    const float start = std::get<0>(velmar_ui::sysfs::frontlight_levels("/sys/class/backlight"));
    const std::string stepped = std::to_string(static_cast<int>(std::lround(start * 100)) + 1) + "%";

    std::string title, card_open, percent_after_button, percent_after_drag, after_close, cold_after_button;
    float brightness_after_drag = -1;
    int percent_greys = -1;
    bool sent = true;
    std::thread watcher([&] {
        const auto ocr = [&](Box b) { return ocr_panel(fb0, d / "panel", b.left, b.top, b.width, b.height); };
        // CALC_KEEP=DIR keeps the last panel read, upright, to look at.
        const auto keep = [&](const char* name) {
            if (const char* dir = std::getenv("CALC_KEEP"))
                (void)std::system(("pnmtopng '" + (d / "panel.pgm").string() + "' > '" + dir +
                                   "/kobo-" + name + ".png'").c_str());
        };
        within(20s, [&] { return !recorder.calls().empty() && ocr({64, 121, 700, 90}) == "Calculator"; });
        title = ocr({64, 121, 700, 90});
        std::this_thread::sleep_for(900ms);
        // The sheet's card, hung under "Light", with its title.
        sent = tb.send("touch", "calculator-light-kobo") && sent;
        within(60s, [&] { return ocr(kTitle) == "Brightness"; });
        card_open = ocr(kTitle);
        keep("open");
        sent = tb.send("touch", "calculator-brighter-kobo") && sent;
        within(60s, [&] { return slurp(cold) != cold_before; });
        cold_after_button = slurp(cold);
        within(60s, [&] { return ocr(kPercent) == stepped; });
        percent_after_button = ocr(kPercent);
        sent = tb.send("touch", "calculator-drag-kobo") && sent;
        within(60s, [&] { return ocr(kPercent) == "70%"; });
        percent_after_drag = ocr(kPercent);
        percent_greys = greys(fb0, kPercent.left, kPercent.top, kPercent.width, kPercent.height);
        keep("dragged");
        brightness_after_drag = std::get<0>(velmar_ui::sysfs::frontlight_levels("/sys/class/backlight"));
        sent = tb.send("touch", "calculator-outside-kobo") && sent;
        within(60s, [&] { return ocr(kTitle) != "Brightness"; });
        std::this_thread::sleep_for(300ms);
        after_close = ocr(kTitle);
        keep("closed");
        ::kill(::getpid(), SIGTERM);
    });
    const int status = velmar_calculator::run(o);
    watcher.join();
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(sent) << tb.error();
    EXPECT_EQ(title, "Calculator");
    EXPECT_EQ(card_open, "Brightness");
    // The end button stepped the level up and the LEDs followed at once.
    EXPECT_NE(cold_after_button, cold_before) << warm_before;
    EXPECT_EQ(percent_after_button, stepped);
    EXPECT_EQ(percent_after_drag, "70%");
    EXPECT_NEAR(brightness_after_drag, 0.70f, 0.01f);
    // While the sheet is open nothing is two-toned: its grey percent stays
    // grey after the fast updates of the drag.
    EXPECT_GT(percent_greys, 0);
    EXPECT_NE(after_close, "Brightness");
}

}  // namespace

int main(int argc, char** argv) {
    orvell_testbed::ensure_preload(argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
