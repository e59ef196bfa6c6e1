// The minesweeper's loop in this process on a Kobo Libra 2 testbed, its
// panel the EPDC calls over a mapped file (umockdev cannot map a
// framebuffer): "Light" opens the card, a tap on its brightness track sets
// the front light's controllers, a tap beside the card closes it. The
// lifecycle's handlers live once per process: one run per process.
#include "lib/run.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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

std::string ocr_panel(const fs::path& fb0, const fs::path& out) {
    return kobo::ocr_panel(fb0, out, {.turned = false});
}

bool within(std::chrono::milliseconds limit, const std::function<bool()>& done) {
    return velmar_ui::e2e::within(limit, done, 100ms);
}

TEST(MinesweeperKobo, TheLightCardSetsTheFrontLightAndClosesBesideIt) {
    if (std::system("command -v tesseract >/dev/null 2>&1") != 0) GTEST_SKIP() << "tesseract reads the panel";
    orvell_testbed::Testbed tb("kobo-libra2");
    if (!orvell_testbed::preload_active()) GTEST_SKIP() << "umockdev's preload is needed: " << tb.error();
    ASSERT_TRUE(tb.ok()) << tb.error();
    auto profile = orvell_platform::require_supported();
    ASSERT_TRUE(profile) << profile.error().text();
    ASSERT_TRUE(orvell_platform::capabilities().frontlight);
    orvell_platform_linux::mxcfb::IoctlRecorder recorder;
    orvell_testing::TempDir d;
    ::setenv("VELMAR_DATA_DIR", d.path.c_str(), 1);
    ::setenv("VELMAR_PANEL_FILE", (d / "panel").c_str(), 1);
    ::setenv("VELMAR_AUTO_ROTATE", "0", 1);

    velmar_minesweeper::RunOptions o;
    const fs::path fb0 = d / "fb0";
    o.panel.emplace(fb0, [&](const fs::path& p) { return fb::Framebuffer::open_mapped(**profile, p, plain_device(p)); });
    const fs::path lights = "/sys/class/backlight";
    const auto [before, warmth_before, both] = velmar_ui::sysfs::frontlight_levels(lights);
    ASSERT_TRUE(both);

    std::string opened, closed;
    float after = before;
    std::thread finger([&] {
        const auto events = [](const char* name) {
            return std::string(ORVELL_TESTDATA_DEVICES) + "/events/" + name + ".events";
        };
        if (within(20s, [&] { return !recorder.calls().empty(); })) {
            std::this_thread::sleep_for(1200ms);  // past the start's touch inhibit
            tb.send("touch", events("minesweeper-light-open-kobo"));
            within(60s, [&] { return (opened = ocr_panel(fb0, d / "open")).find("Brightness") != std::string::npos; });
            tb.send("touch", events("minesweeper-light-slide-kobo"));
            within(60s, [&] {
                after = std::get<0>(velmar_ui::sysfs::frontlight_levels(lights));
                return after != before;
            });
            tb.send("touch", events("minesweeper-light-close-kobo"));
            within(60s, [&] {
                closed = ocr_panel(fb0, d / "closed");
                return closed.find("Brightness") == std::string::npos && closed.find("mines left") != std::string::npos;
            });
        }
        ::kill(::getpid(), SIGTERM);
    });
    const int status = velmar_minesweeper::main_entry(o);
    finger.join();
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(recorder.calls().empty()) << "no EPDC call drove the panel";
    EXPECT_NE(opened.find("Brightness"), std::string::npos) << opened;
    EXPECT_GT(after, before) << "the track's tap right of the knob set no brighter light";
    EXPECT_EQ(closed.find("Brightness"), std::string::npos) << closed;
    EXPECT_NE(closed.find("10 mines left"), std::string::npos) << closed;
}

}  // namespace

int main(int argc, char** argv) {
    orvell_testbed::ensure_preload(argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
