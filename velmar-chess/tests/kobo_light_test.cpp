// velmar-chess's loop in this process on a Kobo Libra 2 testbed, the only
// device with a front light, against Debian's GNU Chess: the panel is the EPDC calls over a mapped file
// (umockdev cannot map a framebuffer), the two LED controllers are the
// testbed's. A recorded finger opens the light popover from "Light", steps the
// brightness up with the slider's knob and closes the sheet with a tap
// outside it, each tap sent once the panel shows what the one before did (a
// busy machine reads the panel slowly, and the recording's 1.5 s between
// taps are no promise of a reading between them). The lifecycle's handlers
// live once per process: one run per process.
#include "app/app.h"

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
#include "orvell_testing/log.h"
#include "velmar_ui/kobo_rig.h"

namespace {

namespace fs = std::filesystem;
namespace fb = velmar_ui::fb;
namespace kobo = velmar_ui::e2e::kobo;
using namespace std::chrono_literals;
using kobo::leds;
using kobo::plain_device;

// The board's stipple and pieces are left out (they drown the words on a
// page read whole), except where the light card covers them.
std::string ocr_panel(const fs::path& fb0, const fs::path& out) {
    return kobo::ocr_panel(fb0, out,
                           {.paper =
                                [](std::size_t x, std::size_t y) {
                                    const bool board = x >= 68 && x <= 1196 && y >= 303 && y <= 1431;
                                    const bool card = x >= 317 && x <= 1203 && y >= 117 && y <= 563;
                                    return board && !card;
                                },
                            .keep_in = "CHESS_E2E_KEEP"});
}

bool within(std::chrono::milliseconds limit, const std::function<bool()>& done) {
    return velmar_ui::e2e::within(limit, done, 200ms);
}

// The taps of a recording, each as a recording of its own in dir: a tap
// starts where the last one's records are more than half a second behind.
std::vector<fs::path> taps_of(const fs::path& recording, const fs::path& dir) {
    std::ifstream in(recording);
    std::string head, taps_text, line;
    std::vector<std::string> taps;
    double last = -1;
    while (std::getline(in, line)) {
        if (!line.starts_with("E: ")) {
            if (taps.empty()) head += line + "\n";
            continue;
        }
        const double at = std::stod(line.substr(3));
        if (taps.empty() || at - last > 0.5) taps.emplace_back();
        taps.back() += line + "\n";
        last = at;
    }
    std::vector<fs::path> files;
    for (std::size_t i = 0; i < taps.size(); ++i) {
        files.push_back(dir / ("tap" + std::to_string(i) + ".events"));
        orvell_testing::put(files.back(), head + taps[i]);
    }
    return files;
}

TEST(ChessOnKobo, TheLightPopoverOpensStepsTheLedsAndCloses) {
    if (std::system("command -v tesseract >/dev/null 2>&1") != 0) GTEST_SKIP() << "tesseract reads the panel";
    if (!fs::exists("/usr/games/gnuchess")) GTEST_SKIP() << "Debian's gnuchess is needed";
    // The environment is set before the testbed, whose threads read it:
    // adding a variable while another thread reads the environment can
    // crash that thread.
    orvell_testing::TempDir d;
    const fs::path data = d / "data";
    ::setenv("VELMAR_DATA_DIR", data.c_str(), 1);
    // The Libra 2's panel is built landscape; held this way the surface is
    // 1264 x 1680, half a turn from the panel's own order (the recorded
    // window points are turned so in testdata/devices/generate.py).
    ::setenv("VELMAR_AUTO_ROTATE", "1", 1);
    orvell_testing::put(d / "orientation", "landscape-buttons-up\n");
    ::setenv("VELMAR_ORIENTATION_FILE", (d / "orientation").c_str(), 1);
    // The engine in the app's folder.
    fs::create_directories(d / "app");
    fs::create_symlink("/usr/games/gnuchess", d / "app" / "gnuchess");
    ::setenv("VELMAR_APP_DIR", (d / "app").c_str(), 1);
    orvell_testbed::Testbed tb("kobo-libra2");
    if (!orvell_testbed::preload_active()) GTEST_SKIP() << "umockdev's preload is needed: " << tb.error();
    ASSERT_TRUE(tb.ok()) << tb.error();
    auto profile = orvell_platform::require_supported();
    ASSERT_TRUE(profile) << profile.error().text();
    ASSERT_TRUE(orvell_platform::capabilities().frontlight);
    orvell_platform_linux::mxcfb::IoctlRecorder recorder;

    velmar_chess::Options o;
    o.card = d / "onboard";
    o.mounts = d / "mounts";
    const fs::path fb0 = d / "fb0";
    o.panel.emplace(fb0, [&](const fs::path& p) { return fb::Framebuffer::open_mapped(**profile, p, plain_device(p)); });

    const std::string leds_before = leds();
    const char* testdata = std::getenv("ORVELL_TESTDATA");
    ASSERT_TRUE(testdata) << "ORVELL_TESTDATA names the shared recordings";
    const auto taps = taps_of(fs::path(testdata) / "devices/events/chess-light-kobo.events", d.path);
    ASSERT_EQ(taps.size(), 3u);
    std::string at_start, opened, closed, leds_after;
    bool played = false;
    // The app's lines, its start's touch inhibit among them: its loop runs
    // in this process.
    orvell_testing::StderrTap said;
    std::thread finger([&] {
        const fs::path shot = d / "panel";
        if (within(60s, [&] {
                if (recorder.calls().empty()) return false;
                at_start = ocr_panel(fb0, shot);
                return at_start.find("Your move") != std::string::npos;
            })) {
            played = orvell_testing::wait_past_the_inhibit(said) && tb.send("touch", taps[0].string());
            // A busy machine can be read between the changed rows of one
            // update: each wait is for the whole sheet, shown or gone.
            const auto has = [](const std::string& t, const char* word) { return t.find(word) != std::string::npos; };
            within(60s, [&] {
                opened = ocr_panel(fb0, shot);
                return has(opened, "Natural light") && has(opened, "Brightness");
            });
            played = played && tb.send("touch", taps[1].string());
            within(60s, [&] { return (leds_after = leds()) != leds_before; });
            played = played && tb.send("touch", taps[2].string());
            within(60s, [&] {
                closed = ocr_panel(fb0, shot);
                return !has(closed, "Brightness") && !has(closed, "Natural light") && has(closed, "Chess");
            });
        }
        ::kill(::getpid(), SIGTERM);
    });
    const int status = velmar_chess::main_entry(o);
    finger.join();
    EXPECT_EQ(status, 0);
    ASSERT_TRUE(played) << tb.error() << "the panel read: " << at_start << " after " << recorder.calls().size() << " panel calls";
    EXPECT_NE(at_start.find("Light"), std::string::npos) << at_start;
    EXPECT_NE(opened.find("Brightness"), std::string::npos) << opened;
    EXPECT_NE(opened.find("Natural light"), std::string::npos) << opened;
    EXPECT_EQ(opened.find("One reading light"), std::string::npos) << "two controllers give warmth: " << opened;
    EXPECT_NE(leds_after, leds_before) << "the knob moved the LEDs";
    EXPECT_EQ(closed.find("Brightness"), std::string::npos) << closed;
    EXPECT_NE(closed.find("Chess"), std::string::npos) << closed;
}

}  // namespace

int main(int argc, char** argv) {
    orvell_testbed::ensure_preload(argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
