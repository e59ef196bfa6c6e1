// velmar-blocks's loop in this process on a Kobo Libra 2 testbed, the panel
// the EPDC calls over a mapped file (umockdev cannot map a framebuffer):
// the page keys press the turn controls, the header's "Light" opens the
// sheet and pauses the game, a step of the brightness knob reaches the LED
// controllers, and a swipe while the sheet is up is the sheet's, not a drop.
// The life-cycle's handlers live once per process: one run per process.
#include "lib/run.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "blocksgame/blocksgame.h"
#include "orvell_platform/profile.h"
#include "orvell_platform_linux/mxcfb.h"
#include "orvell_testbed/testbed.h"
#include "orvell_testing/files.h"
#include "velmar_ui/kobo_rig.h"
#include "velmar_ui/fb.h"
#include "velmar_ui/orient.h"
#include "velmar_ui/touch.h"

namespace {

namespace fs = std::filesystem;
namespace fb = velmar_ui::fb;
using namespace std::chrono_literals;
namespace kobo = velmar_ui::e2e::kobo;
using orvell_testing::slurp;
using velmar_ui::e2e::within;

// The Libra 2's panel is natively landscape; held upright it is turned.
constexpr std::uint32_t kWidth = 1680, kHeight = 1264;

// The Libra 2's touchscreen (0..1263 x 0..1679, x mirrored) over its panel
// held portrait-right: the raw point the one touch mapping takes to a
// window point, found by asking the mapping.
struct Glass {
    velmar_ui::touch::Ranges ranges{0, 1263, 0, 1679, true, false};
    fb::Framebuffer panel = fb::Framebuffer::over_memory(
        fb::Layout{kWidth, kHeight, 16, kWidth * 2, velmar_ui::orient::rotation_for(0, false)});

    // The raw point whose pixel is nearest (the touchscreen is coarser
    // than the panel across its long side, so some pixels have no raw point
    // of their own).
    std::pair<std::int32_t, std::int32_t> raw(std::uint32_t x, std::uint32_t y) const {
        std::pair<std::int32_t, std::int32_t> best{-1, -1};
        std::int64_t best_d = 3;
        for (std::int32_t rx = 0; rx <= 1263; ++rx)
            for (std::int32_t ry = 0; ry <= 1679; ++ry) {
                const fb::Point p = velmar_ui::touch::to_pixel(ranges, panel, rx, ry);
                const std::int64_t d = std::abs(std::int64_t{p.x} - x) + std::abs(std::int64_t{p.y} - y);
                if (d < best_d) {
                    best_d = d;
                    best = {rx, ry};
                }
            }
        return best;
    }
    // An event file of a stroke through window points (a tap: one point).
    fs::path stroke(const fs::path& file, std::vector<std::pair<std::uint32_t, std::uint32_t>> points, int id) const {
        std::string text = "# EVEMU 1.3\n# a stroke on the Kobo Libra 2's glass\n";
        double t = 0.1;
        const auto frame = [&](const std::string& body) {
            char stamp[32];
            std::snprintf(stamp, sizeof stamp, "E: %.6f ", t);
            std::string out;
            for (std::size_t at = 0; at < body.size();) {
                const std::size_t nl = body.find('\n', at);
                out += stamp + body.substr(at, nl - at + 1);
                at = nl + 1;
            }
            text += out + stamp + "0000 0000 0\n";
            t += 0.02;
        };
        for (std::size_t i = 0; i < points.size(); ++i) {
            const auto [rx, ry] = raw(points[i].first, points[i].second);
            EXPECT_GE(rx, 0) << points[i].first << "," << points[i].second;
            char body[160];
            if (i == 0)
                std::snprintf(body, sizeof body, "0003 002f 0\n0003 0039 %d\n0003 0035 %d\n0003 0036 %d\n", id, rx, ry);
            else
                std::snprintf(body, sizeof body, "0003 0035 %d\n0003 0036 %d\n", rx, ry);
            frame(body);
        }
        frame("0003 0039 -1\n");
        orvell_testing::put(file, text);
        return file;
    }
};

std::string field_of(const std::string& save, const char* key) {
    auto v = velmar_blocks::blocksgame::value_of(save, key);
    return v ? std::string(*v) : std::string("(none)");
}

fb::ScreenInfo plain_device(const fs::path& path) { return kobo::plain_device(path, kWidth, kHeight); }

std::string ocr_panel(const fs::path& fb0, const fs::path& out) {
    return kobo::ocr_panel(fb0, out, {.width = kWidth, .height = kHeight, .turned = false});
}

TEST(BlocksOnKobo, PageKeysTurnAndTheLightSheetPausesAndSetsTheLight) {
    if (std::system("command -v tesseract >/dev/null 2>&1") != 0) GTEST_SKIP() << "tesseract reads the panel";
    orvell_testbed::Testbed tb("kobo-libra2");
    if (!orvell_testbed::preload_active()) GTEST_SKIP() << "umockdev's preload is needed: " << tb.error();
    ASSERT_TRUE(tb.ok()) << tb.error();
    auto profile = orvell_platform::require_supported();
    ASSERT_TRUE(profile) << profile.error().text();
    orvell_platform_linux::mxcfb::IoctlRecorder recorder;
    orvell_testing::TempDir d;
    const fs::path save = d / "data" / "game.save";
    // Seed 1: a Z falls first; the game on the card comes back paused.
    orvell_testing::put(save, velmar_blocks::blocksgame::Game::make(1, 0).to_text());
    ::setenv("VELMAR_DATA_DIR", (d / "data").c_str(), 1);
    // Held upright, as the Kobo is read.
    orvell_testing::put(d / "orientation", "portrait-right\n");
    ::setenv("VELMAR_ORIENTATION_FILE", (d / "orientation").c_str(), 1);
    ::setenv("VELMAR_AUTO_ROTATE", "1", 1);
    const fs::path led = "/sys/class/backlight/1-0036/brightness";
    const std::string led_before = slurp(led);

    velmar_blocks::RunOptions o;
    const fs::path fb0 = d / "fb0";
    o.panel.emplace(fb0, [&](const fs::path& p) { return fb::Framebuffer::open_mapped(**profile, p, plain_device(p)); });

    std::string sheet, closed, saved_open;
    std::atomic<bool> walked{false};
    std::thread walker([&] {
        const auto end = std::chrono::steady_clock::now() + 60s;
        while (recorder.calls().empty() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(50ms);
        std::this_thread::sleep_for(1000ms);  // past the start's touch inhibit
        // Each input is sent once the one before it was read: keys and
        // touches sent together would be read in one pass, in the order of
        // the app's devices.
        const auto send = [&](const char* role, const std::string& events) {
            EXPECT_TRUE(tb.send(role, events)) << tb.error();
            EXPECT_TRUE(tb.wait_read(role, 60s)) << tb.error();
        };
        // Window points of the 1264 x 1680 layout: the Pause control's slot
        // (438, 1363, 386, 130); the header's "Light"; on the light card
        // (320, 120, 880, 440) the brightness slider's step-up knob; a
        // swipe over the field from inside the swipe zone.
        const Glass glass;
        send("touch", glass.stroke(d / "resume.events", {{631, 1428}}, 81));
        send("keys", "page-forward");
        send("keys", "page-forward");
        send("keys", "page-back-long");
        send("touch", glass.stroke(d / "light.events", {{1100, 60}}, 82));
        // The sheet pauses the game and saves it.
        within(60s, [&] {
            saved_open = slurp(save);
            return field_of(saved_open, "paused") == "yes" &&
                   (sheet = ocr_panel(fb0, d / "sheet")).find("Brightness") != std::string::npos;
        });
        send("touch", glass.stroke(d / "brighter.events", {{1109, 290}}, 83));
        within(60s, [&] { return slurp(led) != led_before; });
        send("touch", glass.stroke(d / "swipe.events", {{600, 700}, {600, 800}, {600, 900}, {600, 1000}}, 84));
        within(60s, [&] {
            closed = ocr_panel(fb0, d / "closed");
            return closed.find("Brightness") == std::string::npos && closed.find("Resume") != std::string::npos;
        });
        walked = true;
        ::kill(::getpid(), SIGTERM);
    });
    const int status = velmar_blocks::main(o);
    walker.join();
    ASSERT_TRUE(walked);
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(recorder.calls().empty()) << "no EPDC call drove the panel";

    // Two steps forward and one back: one turn clockwise; opening the sheet
    // paused the game and saved it.
    EXPECT_EQ(field_of(saved_open, "turn"), "1") << saved_open;
    EXPECT_EQ(field_of(saved_open, "paused"), "yes") << saved_open;
    EXPECT_NE(sheet.find("Brightness"), std::string::npos) << sheet;
    // The brightness step reached the LED controller.
    EXPECT_NE(slurp(led), led_before);
    // The swipe over the sheet closed it and dropped nothing.
    const std::string last = slurp(save);
    EXPECT_EQ(field_of(last, "locks"), "0") << last;
    EXPECT_EQ(closed.find("Brightness"), std::string::npos) << closed;
    EXPECT_NE(closed.find("Resume"), std::string::npos) << closed;
}

}  // namespace

int main(int argc, char** argv) {
    orvell_testbed::ensure_preload(argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
