// AppLoop: an app written only from hooks over an in-memory panel, driven
// pass by pass with injected touches: the start-up inhibit, a tap, a swipe
// that presses nothing, a turn with the orientation file (a bad file, a
// refused surface), a sleep with the save step and the wake's inhibit and
// full update, touches the app takes for itself, and the stop.
#include "velmar_ui/toolkit/app_loop.h"

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "orvell_platform/profile.h"
#include "orvell_testing/files.h"
#include "velmar_ui/services/orient.h"

namespace velmar_ui::toolkit {
namespace {

namespace fs = std::filesystem;
namespace input = orvell_platform_linux::input;
using Event = input::Event;
using namespace std::chrono_literals;

std::string slurp(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Env {
    fs::path dir = fs::temp_directory_path() / ("velmar-app-loop-" + std::to_string(::getpid()));
    Env() {
        fs::create_directories(dir);
        ::unsetenv("ORVELL_IDLE_WORK_LOCK");
        ::unsetenv("VELMAR_APP_READY_FILE");
        ::setenv("VELMAR_TOUCH_MIRROR_X", "0", 1);
        ::setenv("VELMAR_TOUCH_MIRROR_Y", "0", 1);
        ::setenv("VELMAR_PANEL_FILE", (dir / "panel").c_str(), 1);
        ::setenv("VELMAR_ORIENTATION_FILE", (dir / "orientation").c_str(), 1);
    }
    ~Env() {
        for (const char* name :
             {"VELMAR_TOUCH_MIRROR_X", "VELMAR_TOUCH_MIRROR_Y", "VELMAR_PANEL_FILE", "VELMAR_ORIENTATION_FILE"})
            ::unsetenv(name);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

// Raw points are panel points: the touchscreen's ranges are the panel's.
Event down(int x, int y) { return Event::touch_down(x, y); }
Event up(int x, int y) { return Event::touch_up(x, y); }

TEST(AppLoop, AnAppOfHooksTapsSwipesTurnsSleepsAndStops) {
    Env env;
    auto made = AppPlatform::open_with({.log_tag = "app-loop-test"}, "/dev/fb0", [](const fs::path&) {
        return Result<fb::Framebuffer>(fb::Framebuffer::over_memory(fb::Layout{1404, 1872, 16, 1404 * 2}));
    });
    ASSERT_TRUE(made) << made.error().text();
    AppPlatform& p = **made;
    ASSERT_TRUE(p.host().load_text(R"(
        import QtQuick
        import Velmar.Ui
        Rectangle {
            color: "white"
            property int taps: 0
            Rectangle { x: 600; y: 800; width: 200; height: 200; color: parent.taps % 2 ? "black" : "white" }
            TouchArea { x: 600; y: 800; width: 200; height: 200; onClicked: parent.taps += 1 }
        })"));
    auto in = input::Input::detached(input::InputKind::Basic, nullptr);
    in.x_max = 1403;
    in.y_max = 1871;

    AppLoop loop(p, in, {.tag = "app-loop-test", .swipe_threshold = 97, .auto_rotate = true});
    std::vector<gesture::Direction> swipes;
    std::vector<std::pair<int, int>> turns;
    int saved = 0, resumed = 0, drawn_fast = 0, drawn_full = 0;
    bool leave = false;
    loop.hooks.save = [&] { ++saved; };
    loop.hooks.resumed = [&] { ++resumed; };
    loop.hooks.swiped = [&](const Swipe& s) {
        swipes.push_back(s.direction);
        return true;
    };
    loop.hooks.turned = [&](int w, int h) { turns.emplace_back(w, h); };
    loop.hooks.actions = [&] { return Flow{.leave = leave}; };
    loop.hooks.drawn = [&](Update u) { ++(u == Update::Full ? drawn_full : drawn_fast); };
    const auto taps = [&] { return p.host().property("taps")->toInt(); };

    // No orientation file: no turn, but the loop keeps looking for one
    // (whatever writes it may start later); the first update is full.
    ASSERT_TRUE(loop.start());
    EXPECT_TRUE(loop.polling_orientation());
    ASSERT_EQ(p.shell().panel().sent().size(), 1u);
    EXPECT_EQ(p.shell().panel().sent()[0].mode, 1u);

    // Within the start's 800 ms a tap does nothing.
    loop.inject(down(700, 900));
    loop.inject(up(700, 900));
    ASSERT_FALSE(loop.pass());
    EXPECT_EQ(taps(), 0);

    // Past it: a tap counts and its box is a fast update.
    loop.inhibit().until.reset();
    loop.inject(down(700, 900));
    loop.inject(up(700, 900));
    ASSERT_FALSE(loop.pass());
    EXPECT_EQ(taps(), 1);
    EXPECT_EQ(drawn_fast, 1);
    EXPECT_EQ(p.shell().panel().sent().back().mode, 0u);

    // A stroke of 100 up from the button is a swipe and presses nothing; 96
    // is a tap.
    loop.inject(down(700, 950));
    loop.inject(up(710, 850));
    ASSERT_FALSE(loop.pass());
    EXPECT_EQ(swipes, std::vector<gesture::Direction>{gesture::Direction::Up});
    EXPECT_EQ(taps(), 1);
    loop.inject(down(700, 950));
    loop.inject(up(700, 854));
    ASSERT_FALSE(loop.pass());
    EXPECT_EQ(swipes.size(), 1u);
    EXPECT_EQ(taps(), 2);

    // While the app types, a fast update goes the typing path: the changed
    // rows of the box in one update.
    twotone::Zones zones;
    int zone_asks = 0;
    loop.hooks.typing_zones = [&] {
        ++zone_asks;
        return &zones;
    };
    const std::size_t sent_before = p.shell().panel().sent().size();
    const int fast_before = drawn_fast;
    loop.inject(down(700, 900));
    loop.inject(up(700, 900));
    ASSERT_FALSE(loop.pass());
    EXPECT_EQ(taps(), 3);
    ASSERT_EQ(p.shell().panel().sent().size(), sent_before + 1);
    const auto& typed = p.shell().panel().sent().back();
    EXPECT_EQ((std::vector<std::uint32_t>{typed.x, typed.y, typed.width, typed.height}),
              (std::vector<std::uint32_t>{600, 800, 200, 200}));
    EXPECT_EQ(drawn_fast, fast_before + 1);
    EXPECT_EQ(zone_asks, 1);
    loop.hooks.typing_zones = nullptr;

    // The device turned: the loop follows the file once it is there, the
    // window and the frame take the landscape size and a full update goes out.
    // (Which word is a quarter turn depends on the panel's native side.)
    std::uint8_t word = 0;
    while (word < 3 && orient::rotation_for(word, orvell_platform::native_portrait()) != fb::Rotation::Cw90) ++word;
    ASSERT_EQ(orient::rotation_for(word, orvell_platform::native_portrait()), fb::Rotation::Cw90);
    // A word the file cannot hold is an error; a surface the app refuses
    // leaves the panel as it was.
    std::ofstream(env.dir / "orientation") << "sideways\n";
    EXPECT_NE(follow_orientation_file(p).error.find("is not one of the four orientations"), std::string::npos);
    std::ofstream(env.dir / "orientation") << orient::word(word) << "\n";
    const OrientationRead refused = follow_orientation_file(p, [](int w, int h) { return w < h; });
    EXPECT_EQ(refused.orientation, word);
    EXPECT_FALSE(refused.turned);
    EXPECT_EQ(p.shell().panel().rotation(), fb::Rotation::None);
    EXPECT_EQ(p.width(), 1404);
    // The file caught half written (emptied, its word not yet in it): the
    // loop says so and keeps looking, and the word that follows turns it.
    std::ofstream(env.dir / "orientation") << "";
    EXPECT_FALSE(loop.follow_orientation());
    EXPECT_TRUE(loop.polling_orientation());
    std::ofstream(env.dir / "orientation") << orient::word(word) << "\n";
    ASSERT_TRUE(loop.follow_orientation());
    EXPECT_TRUE(loop.polling_orientation());
    ASSERT_EQ(turns.size(), 1u);
    EXPECT_EQ(turns[0], (std::pair<int, int>{1872, 1404}));
    EXPECT_EQ(p.width(), 1872);
    EXPECT_EQ(p.host().scale() * p.height(), 1404);
    EXPECT_FALSE(loop.follow_orientation());  // the same word: no second turn

    // The supervisor asks for the panel: the save step runs before it goes
    // back, the wake brings it back turned as it was, a touch still on the
    // glass is ignored and the first update is full.
    appsleep::SLEEP_ASKED.store(true);
    // The wake once the panel is handed over: one asked before that would
    // be forgotten as the sleep begins.
    std::thread waker([&] {
        EXPECT_TRUE(orvell_testing::wait_for_file(env.dir / "panel", "sleep\n"));
        appsleep::WAKE_ASKED.store(true);
    });
    const int full_before = drawn_full;
    ASSERT_FALSE(loop.pass());
    waker.join();
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(resumed, 1);
    EXPECT_EQ(slurp(env.dir / "panel"), "sleep\n");
    EXPECT_EQ(p.shell().panel().rotation(), fb::Rotation::Cw90);
    EXPECT_EQ(drawn_full, full_before + 1);
    EXPECT_EQ(p.shell().panel().sent().back().mode, 1u);
    loop.inject(down(900, 700));
    loop.inject(up(900, 700));
    ASSERT_FALSE(loop.pass());
    EXPECT_EQ(taps(), 3);

    // Turned back while the loop runs: a pass reads the file again once
    // 500 ms are up, turns and draws the whole window.
    std::uint8_t upright = 0;
    while (upright < 3 && orient::rotation_for(upright, orvell_platform::native_portrait()) != fb::Rotation::None)
        ++upright;
    std::ofstream(env.dir / "orientation") << orient::word(upright) << "\n";
    std::this_thread::sleep_for(520ms);
    const int full_turned = drawn_full;
    ASSERT_FALSE(loop.pass());
    ASSERT_EQ(turns.size(), 2u);
    EXPECT_EQ(turns[1], (std::pair<int, int>{1404, 1872}));
    EXPECT_EQ(p.width(), 1404);
    EXPECT_EQ(drawn_full, full_turned + 1);

    // A board the app hit-tests itself: a finger the touch hook takes at
    // its touch-down is the hook's to its lift (neither a tap nor a swipe
    // of the window); one it declines goes to the window as before.
    std::vector<std::pair<input::EventKind, QPointF>> seen;
    loop.hooks.touch = [&](input::EventKind phase, QPointF at) {
        seen.emplace_back(phase, at);
        return at.x() >= 650;
    };
    loop.inhibit().until.reset();
    const int taps_before = taps();
    const std::size_t swipes_before = swipes.size();
    loop.inject(down(700, 950));
    loop.inject(Event::touch_move(705, 900));
    loop.inject(up(710, 850));  // would be a swipe up
    loop.inject(down(700, 900));
    loop.inject(up(700, 900));  // would tap the button
    ASSERT_FALSE(loop.pass());
    EXPECT_EQ(taps(), taps_before);
    EXPECT_EQ(swipes.size(), swipes_before);
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[1].first, input::EventKind::TouchMove);
    EXPECT_EQ(seen[2].first, input::EventKind::TouchUp);
    EXPECT_EQ(seen[2].second, QPointF(710, 850));
    seen.clear();
    loop.inject(down(620, 900));
    loop.inject(up(700, 900));  // declined at its touch-down: the window's, wherever it lifts
    ASSERT_FALSE(loop.pass());
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(taps(), taps_before + 1);

    // A board that times its holds (600 ms, as the minesweeper's) times them
    // by the finger: a press and its lift stamped 700 ms apart but handed
    // over in one pass (a loop that came round late) are a hold, 100 ms
    // apart a tap.
    std::vector<std::string> gestures;
    std::optional<input::Instant> pressed;
    loop.hooks.touch = [&](input::EventKind phase, QPointF) {
        if (phase == input::EventKind::TouchDown)
            pressed = loop.touch_time();
        else if (phase == input::EventKind::TouchUp && pressed)
            gestures.push_back(loop.touch_time() - *pressed >= 600ms ? "hold" : "tap");
        return true;
    };
    const input::Instant long_ago = std::chrono::steady_clock::now() - 10s;
    loop.inject(down(700, 900).stamped(long_ago));
    loop.inject(up(700, 900).stamped(long_ago + 700ms));
    loop.inject(down(700, 900).stamped(long_ago + 2s));
    loop.inject(up(700, 900).stamped(long_ago + 2s + 100ms));
    ASSERT_FALSE(loop.pass());
    EXPECT_EQ(gestures, (std::vector<std::string>{"hold", "tap"}));

    // The inhibit after a start or a wake goes by the finger too: a touch
    // made inside the 800 ms is dropped however late it is handled, one
    // made after counts.
    gestures.clear();
    loop.inhibit().arm(long_ago);
    loop.inject(down(700, 900).stamped(long_ago + 100ms));
    loop.inject(up(700, 900).stamped(long_ago + 900ms));
    loop.inject(down(700, 900).stamped(long_ago + 1s));
    loop.inject(up(700, 900).stamped(long_ago + 1s + 700ms));
    ASSERT_FALSE(loop.pass());
    EXPECT_EQ(gestures, (std::vector<std::string>{"hold"}));
    loop.hooks.touch = nullptr;

    // The app leaves through its actions; a stop signal ends the loop with
    // status 0 at its next pass.
    leave = true;
    auto end = loop.pass();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->why, AppLoop::Ending::Left);
    leave = false;
    appsleep::STOP_ASKED.store(true);
    const AppLoop::End stopped = loop.run();
    appsleep::STOP_ASKED.store(false);
    EXPECT_EQ(stopped.why, AppLoop::Ending::Stopped);
    EXPECT_EQ(stopped.status(), 0);
}

// A window box becomes the whole panel pixels covering it, clipped to the
// panel; a box outside it or of no size adds nothing.
TEST(AppLoop, WindowBoxesAsTwoToneZones) {
    Env env;
    auto made = AppPlatform::open_with({.log_tag = "app-loop-test"}, "/dev/fb0", [](const fs::path&) {
        return Result<fb::Framebuffer>(fb::Framebuffer::over_memory(fb::Layout{1404, 1872, 16, 1404 * 2}));
    });
    ASSERT_TRUE(made) << made.error().text();
    AppPlatform& p = **made;
    const double k = p.host().scale();
    twotone::Zones zones;
    add_window_box(zones, p, 64.5 / k, 247.25 / k, 100 / k, 20 / k);
    add_window_box(zones, p, -30 / k, 1800 / k, 2000 / k, 500 / k);
    add_window_box(zones, p, 10, 10, 0, 50);
    add_window_box(zones, p, 3000, 10, 50, 50);
    EXPECT_EQ(zones.rects(), (std::vector<fb::Rect>{{64, 247, 101, 21}, {0, 1800, 1404, 72}}));
}

}  // namespace
}  // namespace velmar_ui::toolkit
