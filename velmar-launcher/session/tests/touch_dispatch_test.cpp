// The session's touches: raw points onto the window through each device's
// axes, mirroring, the panel's rotation and the window's scale; taps that
// reach a button; swipes that turn the carousel or a list instead and
// leave the button under the finger unpressed.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "touch_dispatch.h"
#include "velmar_ui/toolkit/harness.h"

namespace velmar_launcher::slate_session {
namespace {

namespace input = orvell_platform_linux::input;
namespace harness = velmar_ui::toolkit::harness;
using velmar_ui::fb::Rotation;

constexpr double kScale = 1404.0 / 1264.0;

TEST(TouchPoints, RawPointsLandOnTheWindowThroughEachDevicesAxes) {
    const TouchSpace rm2{0, 1403, 0, 1871, false, true};
    const TouchSpace rm1{0, 767, 0, 1023, true, true};
    const TouchSpace offset{100, 1503, 50, 1921, false, false};
    const struct {
        const char* what;
        TouchSpace space;
        std::int32_t raw_x, raw_y;
        double x, y;
    } cases[] = {
        {"rm2 top left", rm2, 0, 1871, 0, 0},
        {"rm2 bottom right", rm2, 1403, 0, 1403 / kScale, 1871 / kScale},
        {"rm2 middle", rm2, 702, 936, 702 / kScale, 935 / kScale},
        {"rm1 mirrors both", rm1, 767, 1023, 0, 0},
        {"rm1 a quarter in", rm1, 575, 767, (1 - 575.0 / 767) * 1403 / kScale, (1 - 767.0 / 1023) * 1871 / kScale},
        {"past the range clamps", rm2, 5000, -40, 1403 / kScale, 1871 / kScale},
        {"ranges that do not start at 0", offset, 100 + 1403, 50, 1403 / kScale, 0},
    };
    for (const auto& c : cases) {
        const QPointF p = window_point(c.space, c.raw_x, c.raw_y);
        EXPECT_NEAR(p.x(), c.x, 1e-9) << c.what;
        EXPECT_NEAR(p.y(), c.y, 1e-9) << c.what;
    }
}

TEST(TouchPoints, ATurnedPanelTurnsThePointAndAPanelOfTheWindowsWidthKeepsIt) {
    // The raw point of panel pixel (100, 200) on a panel without mirroring.
    TouchSpace space{0, 1403, 0, 1871, false, false};
    space.scale = 1;
    const struct {
        Rotation rotation;
        double x, y;
    } cases[] = {
        {Rotation::None, 100, 200}, {Rotation::Cw90, 200, 1303}, {Rotation::Cw180, 1303, 1671}, {Rotation::Cw270, 1671, 100},
    };
    for (const auto& c : cases) {
        space.rotation = c.rotation;
        const QPointF p = window_point(space, 100, 200);
        EXPECT_EQ(p, QPointF(c.x, c.y)) << c.rotation.name();
    }
}

// A window of two buttons: the whole page and a small one at the left.
class Dispatch : public ::testing::Test {
protected:
    void SetUp() override {
        auto s = harness::Scene::from_text(R"(
import QtQuick
import Velmar.Ui
Item {
    signal page_clicked()
    signal page_event(int kind)
    signal small_clicked()
    TouchArea { anchors.fill: parent; onClicked: parent.page_clicked(); onPointer_event: (k) => parent.page_event(k) }
    TouchArea { x: 0; y: 0; width: 100; height: 100; onClicked: parent.small_clicked() }
})",
                                           1264, 1680);
        ASSERT_TRUE(s) << s.error().text();
        scene = std::move(*s);
        scene->watch("page_clicked", "click");
        scene->watch("small_clicked", "small");
        scene->watch("page_event", "event");
    }

    // The reMarkable 2's raw point of a window point.
    static std::pair<std::int32_t, std::int32_t> raw(double x, double y) {
        return {static_cast<std::int32_t>(std::ceil(x * kScale)),
                1871 - static_cast<std::int32_t>(std::ceil(y * kScale))};
    }
    SwipeResult touch(input::EventKind kind, double x, double y, SwipeContext context = {}) {
        const auto [rx, ry] = raw(x, y);
        const auto result = dispatch.handle({kind, rx, ry}, space, "home", [&] { return context; });
        scene->process();
        return result;
    }
    SwipeResult stroke(double x0, double y0, double x1, double y1, SwipeContext context) {
        touch(input::EventKind::TouchDown, x0, y0);
        touch(input::EventKind::TouchMove, (x0 + x1) / 2, (y0 + y1) / 2);
        touch(input::EventKind::TouchMove, x1, y1);
        return touch(input::EventKind::TouchUp, x1, y1, context);
    }

    std::unique_ptr<harness::Scene> scene;
    TouchSpace space{0, 1403, 0, 1871, false, true};
    TouchDispatch dispatch{harness::host()};
};

TEST_F(Dispatch, ATapReachesTheButtonUnderIt) {
    touch(input::EventKind::TouchDown, 50, 60);
    EXPECT_TRUE(dispatch.pressed());
    ASSERT_TRUE(dispatch.origin());
    EXPECT_EQ(dispatch.origin()->x, 50);
    EXPECT_EQ(dispatch.origin()->y, 60);
    EXPECT_EQ(dispatch.origin()->page, "home");
    EXPECT_EQ(touch(input::EventKind::TouchUp, 50, 60, {true, true}), SwipeResult{});
    EXPECT_FALSE(dispatch.pressed());
    EXPECT_EQ(scene->log().count("small"), 1);
    EXPECT_EQ(scene->log().count("click"), 0);
}

TEST_F(Dispatch, SwipesByDistanceDirectionAndWhatThePageAllows) {
    const SwipeContext idle{true, false};
    const SwipeContext list{false, true};
    const SwipeContext both{true, true};
    const struct {
        const char* what;
        double x0, y0, x1, y1;
        SwipeContext context;
        SwipeResult result;
    } cases[] = {
        {"97 to the left on an idle Home", 600, 800, 503, 810, idle, {Swipe::Carousel, 1}},
        {"97 to the right", 600, 800, 697, 790, idle, {Swipe::Carousel, -1}},
        {"96 is a tap", 600, 800, 504, 800, idle, {}},
        {"Home not idle", 600, 800, 300, 800, {}, {}},
        {"as far down as across", 600, 800, 500, 900, both, {}},
        {"97 up on a paged list", 600, 800, 610, 703, list, {Swipe::List, 1}},
        {"97 down", 600, 800, 590, 897, list, {Swipe::List, -1}},
        {"down on Home without a list", 600, 800, 600, 1100, idle, {}},
        {"begun at the paging bar", 1150, 800, 700, 800, both, {}},
        {"begun just past its reach", 1127, 800, 700, 800, both, {Swipe::Carousel, 1}},
    };
    for (const auto& c : cases) {
        scene->log().clear();
        const SwipeResult r = stroke(c.x0, c.y0, c.x1, c.y1, c.context);
        EXPECT_EQ(r, c.result) << c.what;
        // A swipe takes the press back: the page sees its release far away
        // and no click; otherwise the release is the page's click.
        EXPECT_EQ(scene->log().count("click"), r.kind == Swipe::None ? 1 : 0) << c.what;
    }
}

TEST_F(Dispatch, OtherEventsAreNotTheWindows) {
    for (const auto& e : {input::Event::home(), input::Event::power(), input::Event::pinch(300),
                          input::Event::page_forward(false), input::Event::screenshot()}) {
        EXPECT_EQ(dispatch.handle(e, space, "home", {}), SwipeResult{});
    }
    scene->process();
    EXPECT_TRUE(scene->log().calls().empty());
    EXPECT_FALSE(dispatch.pressed());
}

}  // namespace
}  // namespace velmar_launcher::slate_session
