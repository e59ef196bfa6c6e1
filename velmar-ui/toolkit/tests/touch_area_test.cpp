// TouchArea: tap order, pointer ownership from press to release, the topmost
// area taking the touch, cancel, positions.
#include <gtest/gtest.h>

#include "velmar_ui/testing/harness.h"

namespace velmar_ui::toolkit {
namespace {

using harness::Scene;
using Names = std::vector<std::string>;

// Two areas over a page-wide one, each logging what it raises with its name.
constexpr const char* kAreas = R"(
import QtQuick
import Velmar.Ui
Item {
    id: root
    signal raised(string what)
    property alias top_enabled: top.enabled
    property alias top_visible: top.visible
    function kind(k) {
        return ["down", "up", "move", "cancel"][k];
    }
    TouchArea {
        objectName: "page"
        anchors.fill: parent
        onClicked: root.raised("page clicked")
        onPointer_event: (k) => root.raised("page " + root.kind(k))
    }
    TouchArea {
        objectName: "under"
        x: 100; y: 100; width: 200; height: 100
        onClicked: root.raised("under clicked")
        onPointer_event: (k) => root.raised("under " + root.kind(k))
    }
    TouchArea {
        id: top
        objectName: "top"
        x: 150; y: 120; width: 100; height: 50
        onClicked: root.raised("top clicked")
        onMoved: root.raised("top moved")
        onPointer_event: (k) => root.raised("top " + root.kind(k))
    }
})";

class TouchAreaTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto loaded = Scene::from_text(kAreas, 400, 300);
        ASSERT_TRUE(loaded) << loaded.error().text();
        scene = std::move(*loaded);
        scene->watch("raised");
    }
    Names raised() {
        Names out;
        for (const auto& c : scene->log().calls()) out.push_back(c.args.value(0).toString().toStdString());
        scene->log().clear();
        return out;
    }
    std::unique_ptr<Scene> scene;
};

TEST_F(TouchAreaTest, ATapIsReportedBeforeTheRelease) {
    scene->tap(200, 140);
    EXPECT_EQ(raised(), (Names{"top down", "top clicked", "top up"}));
}

TEST_F(TouchAreaTest, TheTopmostEnabledVisibleAreaTakesTheTouch) {
    scene->tap(120, 110);  // on "under" only
    EXPECT_EQ(raised(), (Names{"under down", "under clicked", "under up"}));
    scene->tap(10, 10);  // on the page only
    EXPECT_EQ(raised(), (Names{"page down", "page clicked", "page up"}));

    scene->set("top_enabled", false);
    scene->tap(200, 140);
    EXPECT_EQ(raised(), (Names{"under down", "under clicked", "under up"}));

    scene->set("top_enabled", true);
    scene->set("top_visible", false);
    scene->tap(200, 140);
    EXPECT_EQ(raised(), (Names{"under down", "under clicked", "under up"}));
}

TEST_F(TouchAreaTest, TheAreaThatTookThePressKeepsThePointerUntilTheRelease) {
    scene->press(200, 140);
    scene->move(220, 150);
    scene->move(380, 280);  // over the page area only now
    scene->release(380, 280);
    // Every move goes to the area that took the press; released outside, it
    // is no tap, and nothing under the finger hears of it.
    EXPECT_EQ(raised(), (Names{"top down", "top moved", "top move", "top moved", "top move", "top up"}));
}

TEST_F(TouchAreaTest, LeavingAndComingBackBeforeTheReleaseIsStillATap) {
    scene->press(200, 140);
    scene->move(10, 10);
    scene->release(210, 150);
    const Names got = raised();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[got.size() - 2], "top clicked");
    EXPECT_EQ(got.back(), "top up");
}

TEST_F(TouchAreaTest, TheLoopsCancellingUpFarAwayIsNoTap) {
    // The reader's loop ends a touch that went elsewhere with an up at
    // (100000, 100000).
    scene->press(200, 140);
    scene->release(100000, 100000);
    EXPECT_EQ(raised(), (Names{"top down", "top up"}));
}

TEST_F(TouchAreaTest, DisablingAPressedAreaCancelsItsPress) {
    scene->press(200, 140);
    EXPECT_TRUE(scene->get("top", "pressed").toBool());
    scene->set("top_enabled", false);
    EXPECT_FALSE(scene->get("top", "pressed").toBool());
    scene->release(200, 140);
    EXPECT_EQ(raised(), (Names{"top down", "top cancel"}));
}

TEST_F(TouchAreaTest, PositionsAreInTheAreasCoordinates) {
    scene->press(160, 125);
    EXPECT_TRUE(scene->get("top", "pressed").toBool());
    EXPECT_DOUBLE_EQ(scene->get("top", "pressed_x").toDouble(), 10);
    EXPECT_DOUBLE_EQ(scene->get("top", "pressed_y").toDouble(), 5);
    scene->move(190, 160);
    EXPECT_DOUBLE_EQ(scene->get("top", "mouse_x").toDouble(), 40);
    EXPECT_DOUBLE_EQ(scene->get("top", "mouse_y").toDouble(), 40);
    EXPECT_DOUBLE_EQ(scene->get("top", "pressed_x").toDouble(), 10);
    scene->release(195, 161.5);
    EXPECT_FALSE(scene->get("top", "pressed").toBool());
    EXPECT_DOUBLE_EQ(scene->get("top", "mouse_x").toDouble(), 45);
    EXPECT_DOUBLE_EQ(scene->get("top", "mouse_y").toDouble(), 41.5);
}

// The page touch area of a reading screen, written the way screens bind
// TouchArea: touched on every press and release, tapped with the press and
// release points on a tap, the tap between the two.
TEST(TouchAreaBinding, PageTouchAreaRaisesTouchedTappedTouched) {
    auto scene = Scene::from_text(R"(
        import QtQuick
        import Velmar.Ui
        Item {
            signal page_touched(bool pressed, real x, real y)
            signal page_tapped(real press_x, real press_y, real release_x, real release_y)
            TouchArea {
                id: area
                anchors.fill: parent
                onPointer_event: (kind) => {
                    if (kind === TouchArea.Down)
                        parent.page_touched(true, area.mouse_x, area.mouse_y);
                    else if (kind === TouchArea.Up)
                        parent.page_touched(false, area.mouse_x, area.mouse_y);
                }
                onClicked: parent.page_tapped(area.pressed_x, area.pressed_y, area.mouse_x, area.mouse_y)
            }
        })",
                                  600, 800);
    ASSERT_TRUE(scene) << scene.error().text();
    auto& s = **scene;
    s.watch("page_touched");
    s.watch("page_tapped");
    s.press(100, 200);
    s.move(104, 203);
    s.release(107, 209);
    ASSERT_EQ(s.log().names(), (Names{"page_touched", "page_tapped", "page_touched"}));
    const auto& calls = s.log().calls();
    EXPECT_EQ(calls[0].args, (QVariantList{true, 100.0, 200.0}));
    EXPECT_EQ(calls[1].args, (QVariantList{100.0, 200.0, 107.0, 209.0}));
    EXPECT_EQ(calls[2].args, (QVariantList{false, 107.0, 209.0}));
}

TEST(TouchAreaBinding, ASecondTapWithinHalfASecondIsADoubleClick) {
    auto scene = Scene::from_text(R"(
        import QtQuick
        import Velmar.Ui
        TouchArea {
        })",
                                  100, 100);
    ASSERT_TRUE(scene) << scene.error().text();
    auto& s = **scene;
    s.watch("double_clicked");
    s.watch("clicked");
    s.tap(50, 50);
    s.tap(51, 50);
    s.tap(50, 51);  // a third press starts over: no second double click
    EXPECT_EQ(s.log().names(), (Names{"clicked", "double_clicked", "clicked", "clicked"}));
}

}  // namespace
}  // namespace velmar_ui::toolkit
