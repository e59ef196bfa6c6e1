// velmar-2048's loop in this process on a Kobo Libra 2 testbed, the panel
// the EPDC calls over a mapped file (umockdev cannot map a framebuffer): the
// header's "Light" opens the light sheet, a slider lifted and an end button
// tapped each set the testbed's two LED controllers, a tap beside the card
// closes it. Fingers are written by testdata/devices/generate.py through the
// Kobo's x mirroring. The lifecycle's handlers live once per process: one
// run per process.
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
#include "tilesboard/tilesboard.h"
#include "velmar_ui/fb.h"

namespace {

namespace fs = std::filesystem;
namespace fb = velmar_ui::fb;
using namespace std::chrono_literals;
namespace kobo = velmar_ui::e2e::kobo;
using kobo::leds;
using kobo::plain_device;
using orvell_testing::slurp;

// The portrait page unturned (VELMAR_FB_ROTATE=0), as the testbed's
// touches are written.
constexpr std::uint32_t kWidth = 1264, kHeight = 1680;

// How many pixels of the panel's RGB565 memory are black (-1: unreadable).
long black(const fs::path& fb0) {
    const std::string bytes = slurp(fb0);
    if (bytes.size() < std::size_t{kWidth} * kHeight * 2) return -1;
    long n = 0;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) n += bytes[i] == 0 && bytes[i + 1] == 0;
    return n;
}

// A stroke of window points on the Kobo's 1264-wide page, by generate.py.
bool write_stroke(const fs::path& out, const std::string& points) {
    return std::system(("python3 '" GENERATE_PY "' --session-touches kobo-libra2 '" + out.string() + "' '" + points +
                        "'")
                           .c_str()) == 0;
}

bool within(std::chrono::milliseconds limit, const std::function<bool()>& done) {
    return velmar_ui::e2e::within(limit, done, 20ms);
}

TEST(TilesOnKobo, TheLightSheetSetsTheLeds) {
    orvell_testbed::Testbed tb("kobo-libra2");
    if (!orvell_testbed::preload_active()) GTEST_SKIP() << "umockdev's preload is needed: " << tb.error();
    ASSERT_TRUE(tb.ok()) << tb.error();
    if (std::system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "generate.py writes the touches";
    auto profile = orvell_platform::require_supported();
    ASSERT_TRUE(profile) << profile.error().text();
    orvell_platform_linux::mxcfb::IoctlRecorder recorder;
    orvell_testing::TempDir d;
    ::setenv("VELMAR_FB_ROTATE", "0", 1);
    ::setenv("VELMAR_DATA_DIR", (d / "data").c_str(), 1);
    fs::create_directories(d / "data");
    velmar_2048::tilesboard::Board board;
    board.cells = {2, 2, 0, 0, 4, 0, 4, 0, 0, 0, 0, 8, 0, 0, 0, 0};
    orvell_testing::put(d / "data/game.save", board.to_save_text());

    velmar_2048::RunOptions o;
    const fs::path fb0 = d / "fb0";
    o.panel.emplace(fb0, [&](const fs::path& p) { return fb::Framebuffer::open_mapped(**profile, p, plain_device(p)); });

    const std::string at_start = leds();
    std::string after_drag, after_button, trace;
    bool opened = false, closed = false;
    std::thread finger([&] {
        // The card (880 x 440, a 3-pixel border and its words) adds black.
        long page = -1;
        const auto card = [&] { return black(fb0) > page + 5000; };
        const auto send = [&](const char* name, const std::string& points) {
            const fs::path f = d / (std::string(name) + ".events");
            return write_stroke(f, points) && tb.send("touch", f.string());
        };
        if (!within(30s, [&] { return !recorder.calls().empty() && black(fb0) > 0; })) {
            trace = "no first frame";
        } else {
            std::this_thread::sleep_for(300ms);
            page = black(fb0);
            std::this_thread::sleep_for(900ms);
            send("light", "1150,60");
            opened = within(60s, card);
            // The brightness track: x 473 to 1047 at y 290.
            send("drag", "600,290;757,290");
            if (within(60s, [&] { return leds() != at_start; })) after_drag = leds();
            // The warmth slider's right end button, centre (1150, 494).
            send("warmer", "1150,494");
            if (within(60s, [&] { return leds() != after_drag; })) after_button = leds();
            send("beside", "600,1400");
            closed = within(60s, [&] { return !card(); });
        }
        ::kill(::getpid(), SIGTERM);
    });
    const int status = velmar_2048::main_entry(o);
    finger.join();
    ASSERT_EQ(trace, "");
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(opened);
    EXPECT_FALSE(after_drag.empty()) << "the lifted slider left the LEDs at " << at_start;
    EXPECT_FALSE(after_button.empty()) << "the end button left the LEDs at " << after_drag;
    EXPECT_TRUE(closed);
    // Nothing on the board moved meanwhile.
    EXPECT_EQ(slurp(d / "data/game.save"), board.to_save_text());
}

}  // namespace

int main(int argc, char** argv) {
    orvell_testbed::ensure_preload(argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
