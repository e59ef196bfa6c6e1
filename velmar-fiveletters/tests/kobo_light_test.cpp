// velmar-fiveletters' loop in this process on a Kobo Libra 2 testbed, its
// panel the EPDC calls over a mapped file (umockdev cannot map a
// framebuffer): the header's "Light" opens the shared light sheet, a tap on
// its brightness slider reaches the front light's sysfs level, and a tap
// beside the card closes it. The lifecycle's handlers live once per
// process: one run per process.
#include "lib/run.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "orvell_platform/profile.h"
#include "orvell_platform_linux/mxcfb.h"
#include "orvell_testbed/testbed.h"
#include "orvell_testing/files.h"
#include "velmar_ui/kobo_rig.h"
#include "orvell_testing/process.h"
#include "velmar_ui/fb.h"

namespace {

namespace fs = std::filesystem;
namespace fb = velmar_ui::fb;
using namespace std::chrono_literals;
namespace kobo = velmar_ui::e2e::kobo;
using kobo::plain_device;
using orvell_testing::slurp;

// The mapped file scans the window's 1264 x 1680 as the testbeds' touch
// generator lays its points out (an unturned panel of that size).
constexpr std::uint32_t kWidth = 1264, kHeight = 1680;

// A tap at a window point of the Kobo's glass (the session's window is the
// panel's size there), written by the testbeds' generator.
fs::path tap(const fs::path& dir, const std::string& name, int x, int y) {
    const fs::path out = dir / (name + ".events");
    const std::string cmd = "python3 " + orvell_testing::sh(std::string(ORVELL_TESTDATA_DEVICES) + "/generate.py") +
                            " --session-touches kobo-libra2 " + orvell_testing::sh(out.string()) + " " +
                            std::to_string(x) + "," + std::to_string(y);
    EXPECT_TRUE(orvell_testing::run(cmd)) << cmd;
    return out;
}

std::string ocr_panel(const fs::path& fb0, const fs::path& out) {
    return kobo::ocr_panel(fb0, out, {.turned = false});
}

bool within(std::chrono::milliseconds limit, const std::function<bool()>& done) {
    return velmar_ui::e2e::within(limit, done, 200ms);
}

TEST(FiveLettersKobo, TheLightSheetOpensSetsTheFrontLightAndCloses) {
    if (!orvell_testing::have("tesseract")) GTEST_SKIP() << "tesseract reads the panel";
    orvell_testbed::Testbed tb("kobo-libra2");
    if (!orvell_testbed::preload_active()) GTEST_SKIP() << "umockdev's preload is needed: " << tb.error();
    ASSERT_TRUE(tb.ok()) << tb.error();
    auto profile = orvell_platform::require_supported();
    ASSERT_TRUE(profile) << profile.error().text();
    orvell_platform_linux::mxcfb::IoctlRecorder recorder;
    orvell_testing::TempDir d;
    fs::create_directories(d / "data");
    ::setenv("VELMAR_APP_DIR", VELMAR_FIVELETTERS_APP_DIR, 1);
    ::setenv("VELMAR_DATA_DIR", (d / "data").c_str(), 1);
    // The Libra 2 is natively landscape: held the way that leaves that
    // panel unturned, the window stands upright on it.
    orvell_testing::put(d / "orientation", "landscape-buttons-down\n");
    ::setenv("VELMAR_ORIENTATION_FILE", (d / "orientation").c_str(), 1);
    ::setenv("VELMAR_AUTO_ROTATE", "1", 1);
    const fs::path level = "/sys/class/backlight/0-0036/brightness";
    const std::string before = orvell_testing::slurp(level);
    ASSERT_FALSE(before.empty()) << "the testbed's front light";

    velmar_fiveletters::RunOptions o;
    const fs::path fb0 = d / "fb0";
    o.panel.emplace(fb0, [&](const fs::path& p) { return fb::Framebuffer::open_mapped(**profile, p, plain_device(p)); });

    std::string seen, opened, closed, after;
    std::thread walker([&] {
        const auto shows = [&](const std::string& word, std::string& text) {
            return within(60s, [&] {
                if (recorder.calls().empty()) return false;
                text = ocr_panel(fb0, d / "panel");
                return text.find(word) != std::string::npos;
            });
        };
        if (shows("Five letters", seen)) {
            std::this_thread::sleep_for(900ms);  // past the start's touch inhibit
            tb.send("touch", tap(d.path, "light", kWidth - 200, 60).string());
            if (shows("Brightness", opened)) {
                // The brightness track runs from x 473 to 1047 at y 290.
                tb.send("touch", tap(d.path, "slider", 473 + 574 * 3 / 4, 290).string());
                within(60s, [&] { return (after = orvell_testing::slurp(level)) != before; });
                tb.send("touch", tap(d.path, "beside", 200, 1000).string());
                within(60s, [&] {
                    closed = ocr_panel(fb0, d / "panel");
                    return closed.find("Brightness") == std::string::npos && closed.find("Five") != std::string::npos;
                });
            }
        }
        ::kill(::getpid(), SIGTERM);
    });
    const int status = velmar_fiveletters::run(o);
    walker.join();
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(recorder.calls().empty()) << "no EPDC call drove the panel";
    EXPECT_NE(seen.find("Light"), std::string::npos) << seen;
    EXPECT_NE(opened.find("Brightness"), std::string::npos) << opened;
    EXPECT_NE(opened.find("Natural light"), std::string::npos) << opened;
    EXPECT_NE(after, before) << "the slider's level never reached the front light";
    EXPECT_GT(std::stoi(after.empty() ? "0" : after), std::stoi(before)) << after;
    EXPECT_EQ(closed.find("Brightness"), std::string::npos) << closed;
}

}  // namespace

int main(int argc, char** argv) {
    orvell_testbed::ensure_preload(argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
