// velmar-sudoku's loop in this process on a Kobo Libra 2 testbed, the only
// device with a front light: the panel is the EPDC calls over a mapped file
// (umockdev cannot map a framebuffer), the two LED controllers are the
// testbed's. A recorded finger opens the light sheet from "Light", steps the
// brightness up with the slider's knob and closes the sheet with a tap
// outside it. The lifecycle's handlers live once per process: one run per
// process.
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
#include "sudokugame/game.h"

namespace {

namespace fs = std::filesystem;
namespace fb = velmar_ui::fb;
using namespace std::chrono_literals;
namespace kobo = velmar_ui::e2e::kobo;
using kobo::leds;
using kobo::plain_device;
using orvell_testing::slurp;

constexpr std::uint32_t kWidth = 1264, kHeight = 1680;

std::string ocr_panel(const fs::path& fb0, const fs::path& out) {
    return kobo::ocr_panel(fb0, out, {.turned = true});
}

bool within(std::chrono::milliseconds limit, const std::function<bool()>& done) {
    return velmar_ui::e2e::within(limit, done, 200ms);
}

TEST(SudokuOnKobo, TheLightSheetOpensStepsTheLedsAndCloses) {
    if (std::system("command -v tesseract >/dev/null 2>&1") != 0) GTEST_SKIP() << "tesseract reads the panel";
    orvell_testbed::Testbed tb("kobo-libra2");
    if (!orvell_testbed::preload_active()) GTEST_SKIP() << "umockdev's preload is needed: " << tb.error();
    ASSERT_TRUE(tb.ok()) << tb.error();
    auto profile = orvell_platform::require_supported();
    ASSERT_TRUE(profile) << profile.error().text();
    ASSERT_TRUE(orvell_platform::capabilities().frontlight);
    orvell_platform_linux::mxcfb::IoctlRecorder recorder;
    orvell_testing::TempDir d;
    const fs::path data = d / "data";
    ::setenv("VELMAR_DATA_DIR", data.c_str(), 1);
    // The Libra 2's panel is built landscape; held this way the surface is
    // 1264 x 1680, half a turn from the panel's own order (the recorded
    // window points are turned so in testdata/devices/generate.py).
    ::setenv("VELMAR_AUTO_ROTATE", "1", 1);
    orvell_testing::put(d / "orientation", "landscape-buttons-up\n");
    ::setenv("VELMAR_ORIENTATION_FILE", (d / "orientation").c_str(), 1);
    orvell_testing::put(data / "puzzle.save",
                        velmar_sudoku::sudokugame::Game::from_puzzle(
                            velmar_ui::sudokugen::generate(velmar_ui::sudokugen::Level::Steady, 1))
                            .to_text());

    velmar_sudoku::RunOptions o;
    o.card = d / "onboard";
    o.mounts = d / "mounts";
    const fs::path fb0 = d / "fb0";
    o.panel.emplace(fb0, [&](const fs::path& p) { return fb::Framebuffer::open_mapped(**profile, p, plain_device(p)); });

    const std::string leds_before = leds();
    std::string at_start, opened, closed, leds_after;
    bool played = false;
    std::thread finger([&] {
        const fs::path shot = d / "panel";
        if (within(30s, [&] {
                if (recorder.calls().empty()) return false;
                at_start = ocr_panel(fb0, shot);
                return at_start.find("Sudoku") != std::string::npos;
            })) {
            std::this_thread::sleep_for(900ms);  // the start's touch inhibit
            // Light, the brightness knob up, outside the card: each tap once
            // the screen it is meant for is up (the recording's 1.5 s would
            // outrun a loaded machine, and tesseract with it).
            const auto taps =
                velmar_ui::e2e::strokes_of(orvell_testbed::devices_dir() + "/events/sudoku-light-kobo.events", d.path);
            played = taps.size() == 3 && tb.send("touch", taps[0].string());
            if (played) {
                within(60s, [&] { return (opened = ocr_panel(fb0, shot)).find("Brightness") != std::string::npos; });
                played = tb.send("touch", taps[1].string());
                within(60s, [&] { return (leds_after = leds()) != leds_before; });
                played = played && tb.send("touch", taps[2].string());
                within(60s, [&] { return (closed = ocr_panel(fb0, shot)).find("Brightness") == std::string::npos; });
            }
        }
        ::kill(::getpid(), SIGTERM);
    });
    const int status = velmar_sudoku::run(o);
    finger.join();
    EXPECT_EQ(status, 0);
    ASSERT_TRUE(played) << tb.error() << at_start;
    EXPECT_NE(at_start.find("Light"), std::string::npos) << at_start;
    EXPECT_NE(opened.find("Brightness"), std::string::npos) << opened;
    EXPECT_NE(opened.find("Natural light"), std::string::npos) << opened;
    EXPECT_EQ(opened.find("One reading light"), std::string::npos) << "two controllers give warmth: " << opened;
    EXPECT_NE(leds_after, leds_before) << "the knob moved the LEDs";
    EXPECT_EQ(closed.find("Brightness"), std::string::npos) << closed;
    EXPECT_NE(closed.find("Sudoku"), std::string::npos) << closed;
}

}  // namespace

int main(int argc, char** argv) {
    orvell_testbed::ensure_preload(argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
