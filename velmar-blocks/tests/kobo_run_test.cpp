// velmar-blocks's loop in this process on a Kobo Libra 2 testbed, the panel
// the EPDC calls over a mapped file (umockdev cannot map a framebuffer):
// the page keys press the turn controls, the header's "Light" opens the
// sheet and pauses the game, a step of the brightness knob reaches the LED
// controllers, and a swipe while the sheet is up is the sheet's, not a drop.
// The life-cycle's handlers live once per process: one run per process.
#include "app/app.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "game/blocksgame.h"
#include "orvell_platform/profile.h"
#include "orvell_platform_linux/mxcfb.h"
#include "orvell_testbed/testbed.h"
#include "orvell_testing/files.h"
#include "velmar_ui/testing/kobo_light_rig.h"
#include "velmar_ui/panel/fb.h"
#include "velmar_ui/services/orient.h"
#include "velmar_ui/services/touch.h"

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

// The game's clocks for the walk: they move only as the walk goes, the wall
// clock with the monotonic one (so no sleep is seen under the game). Each
// panel update after a step's touch that a look finds without the step's
// effect moves them a quarter of a second, a second at most a step (so a
// pressed control's highlight ends as on the device, after it was drawn); a
// step done moves them half a second. An update, not a look: on a busy
// machine an update begun before the touch can land after it, and looks at
// it alone must not spend the step's second before the touch is handled. A row falls every 800 ms at the first
// level: however slowly this machine runs the walk, the piece falls two rows
// a step at most and is still falling when the walk is over.
class WalkClock {
public:
    velmar_blocks::Clocks clocks() const {
        velmar_blocks::Clocks c;
        c.now = [base = base_, moved = moved_] { return base + std::chrono::milliseconds(moved->load()); };
        c.wall = [wall = wall_, moved = moved_] { return wall + moved->load(); };
        return c;
    }
    // Each step's check, moving the clocks as it looks.
    std::vector<kobo::Step> moving(const kobo::LightRig& rig, std::vector<kobo::Step> steps) const {
        for (auto& step : steps)
            step.shows = [&rig, shows = std::move(step.shows), moved = moved_,
                          within_step = std::make_shared<std::int64_t>(0),
                          moved_at = std::make_shared<std::size_t>(0)](std::string& seen) {
                if (shows(seen)) {
                    moved->fetch_add(500);
                    return true;
                }
                const std::size_t calls = rig.calls();
                if (calls > std::max(rig.calls_at_touch(), *moved_at) && *within_step < 1000) {
                    *moved_at = calls;
                    *within_step += 250;
                    moved->fetch_add(250);
                }
                return false;
            };
        return steps;
    }

private:
    std::chrono::steady_clock::time_point base_ = std::chrono::steady_clock::now();
    std::int64_t wall_ = velmar_blocks::wall_ms();
    std::shared_ptr<std::atomic<std::int64_t>> moved_ = std::make_shared<std::atomic<std::int64_t>>(0);
};

std::string field_of(const std::string& save, const char* key) {
    auto v = velmar_blocks::blocksgame::value_of(save, key);
    return v ? std::string(*v) : std::string("(none)");
}

TEST(BlocksOnKobo, PageKeysTurnAndTheLightSheetPausesAndSetsTheLight) {
    // The test's variables before the rig's threads start.
    kobo::LightRig rig(true, [](const fs::path& dir) { ::setenv("VELMAR_DATA_DIR", (dir / "data").c_str(), 1); });
    if (!rig.skip().empty()) GTEST_SKIP() << rig.skip();
    ASSERT_TRUE(rig.ready());
    const fs::path save = rig / "data/game.save";
    // Seed 1: a Z falls first; the game on the card comes back paused.
    orvell_testing::put(save, velmar_blocks::blocksgame::Game::make(1, 0).to_text());
    // Held upright, as the Kobo is read.
    rig.hold("portrait-right");
    const fs::path led = "/sys/class/backlight/1-0036/brightness";
    const std::string led_before = slurp(led);
    velmar_blocks::Options o;
    o.panel = rig.panel(kWidth, kHeight);
    const WalkClock clock;
    o.clocks = clock.clocks();

    // Window points of the 1264 x 1680 layout: the Pause control's slot
    // (438, 1363, 386, 130); the header's "Light"; on the light card (320,
    // 120, 880, 440) the brightness slider's step-up knob; a swipe over the
    // field from inside the swipe zone. Each key is sent once the panel
    // took the one before it (an update came after it).
    const Glass glass;
    const kobo::PanelRead upright{.width = kWidth, .height = kHeight, .turned = false};
    // The Pause control read alone, as drawn (dark on paper) and inverted
    // (it is drawn filled), the picture stood upright first: a page read
    // whole now and then leaves the row of controls out, and the label is
    // never seen; "Resume" is also in the status line.
    const velmar_ui::e2e::Region cap{438, 1363, 386, 130};
    const kobo::PanelRead cap_plain{.width = kWidth, .height = kHeight, .turned = false,
                                    .ocr = {.region = cap, .psm = 7, .turn = "-r90", .trim = true}};
    const kobo::PanelRead cap_filled{.width = kWidth, .height = kHeight, .turned = false,
                                     .ocr = {.region = cap, .dark = true, .psm = 7, .turn = "-r90", .trim = true}};
    const auto cap_says = [&](const std::string& word) {
        return [&, word](std::string& seen) {
            seen = rig.words(cap_filled) + " / " + rig.words(cap_plain);
            return seen.find(word) != std::string::npos;
        };
    };
    std::string saved_open;
    // clang-format off
    const int status = rig.run(
        [&] { return velmar_blocks::main_entry(o); },
        clock.moving(rig, {{.shows = cap_says("Resume")},
         {.touch = glass.stroke(rig / "resume.events", {{631, 1428}}, 81), .shows = cap_says("Pause")},
         {.touch = "page-forward", .role = "keys", .shows = kobo::redrawn(rig)},
         {.touch = "page-forward", .role = "keys", .shows = kobo::redrawn(rig)},
         {.touch = "page-back-long", .role = "keys", .shows = kobo::redrawn(rig)},
         {.touch = glass.stroke(rig / "light.events", {{1100, 60}}, 82),
          .shows =
              [&](std::string& seen) {
                  saved_open = slurp(save);
                  seen = rig.words(upright);
                  return field_of(saved_open, "paused") == "yes" && seen.find("Brightness") != std::string::npos;
              }},
         {.touch = glass.stroke(rig / "brighter.events", {{1109, 290}}, 83),
          .shows = [&](std::string& seen) { return (seen = slurp(led)) != led_before; }},
         {.touch = glass.stroke(rig / "swipe.events", {{600, 700}, {600, 800}, {600, 900}, {600, 1000}}, 84),
          .shows =
              [&](std::string& seen) {
                  std::string control;
                  const bool resumable = cap_says("Resume")(control);
                  seen = rig.words(upright) + "\n[the Pause control] " + control;
                  return seen.find("Brightness") == std::string::npos && resumable;
              }}}));
    // clang-format on
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(rig.drawn()) << "no EPDC call drove the panel";
    ASSERT_EQ(rig.walked(), 8u) << "the panel read: " << rig.seen()[std::min<std::size_t>(rig.walked(), 7)];

    // Two steps forward and one back: one turn clockwise; opening the sheet
    // paused the game and saved it.
    EXPECT_EQ(field_of(saved_open, "turn"), "1") << saved_open;
    EXPECT_EQ(field_of(saved_open, "paused"), "yes") << saved_open;
    // The swipe over the sheet closed it and dropped nothing.
    const std::string last = slurp(save);
    EXPECT_EQ(field_of(last, "locks"), "0") << last;
    EXPECT_NE(rig.seen()[7].find("Resume"), std::string::npos) << rig.seen()[7];
}

}  // namespace

int main(int argc, char** argv) {
    orvell_testbed::ensure_preload(argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
