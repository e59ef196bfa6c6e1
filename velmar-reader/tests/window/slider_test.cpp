// The light sheet's slider on its own: what a drag, a lift, a cancelled
// drag and the end buttons report, its look, and a track of no width.
#include <memory>

#include <QQmlComponent>
#include <QQmlEngine>

#include "sheet_fixture.h"
#include "window/appearance.h"

namespace velmar_reader::readerui::testing {
namespace {

// A Slider at (100, 300), 693 wide with 113 insets: its track runs from
// window x 213 to 680 (467 wide), its centre line at y 354.
class SliderTest : public SheetTest {
protected:
    static constexpr double kTrack = 213;
    static constexpr double kTrackWidth = 467;
    static constexpr double kY = 354;

    static constexpr const char* kInsets = "inset_left: 113; inset_right: 113; ";
    static constexpr const char* kSuns = "left_end: SliderEnd.SunFirst; right_end: SliderEnd.SunSecond; ";

    void make(const std::string& settings, const std::string& insets = kInsets, const std::string& ends = kSuns) {
        slider_.reset();
        QQmlComponent component(host().engine());
        component.setData(("import QtQuick\nimport Velmar.Reader\nSlider { x: 100; y: 300; width: 693; " + insets +
                           ends + settings + " }")
                              .c_str(),
                          QUrl(QStringLiteral("qrc:/test/SliderProbe.qml")));
        slider_.reset(qobject_cast<QQuickItem*>(component.create()));
        ASSERT_NE(slider_, nullptr) << component.errorString().toStdString();
        slider_->setParentItem(w().root());
        for (const char* name : {"dragged", "released"}) {
            ASSERT_TRUE(host().on(slider_.get(), name, [this, name](const QVariantList& args) {
                calls.push_back(std::string(name) + " " + num(args.value(0).toDouble()));
            }));
        }
        host().process();
    }
    void TearDown() override {
        slider_.reset();
        SheetTest::TearDown();
    }
    double at(double fraction) const { return kTrack + fraction * kTrackWidth; }
    QQuickItem* part(const char* name) { return slider_->findChild<QQuickItem*>(QString::fromUtf8(name)); }
    QRectF part_box(const char* name) {
        QQuickItem* it = part(name);
        return it ? it->mapRectToScene(QRectF(0, 0, it->width(), it->height())) : QRectF();
    }
    QVariant call(const char* function, const QVariant& arg) {
        QVariant out;
        QMetaObject::invokeMethod(slider_.get(), function, Q_RETURN_ARG(QVariant, out), Q_ARG(QVariant, arg));
        return out;
    }

    std::unique_ptr<QQuickItem> slider_;
};

TEST_F(SliderTest, ADragShowsTheFingerAndTheLiftReportsIt) {
    make("value: 0.2");
    press(at(0.25), kY);
    EXPECT_EQ(calls, (Calls{"dragged 0.25"}));
    EXPECT_NEAR(part_box("SliderKnob").center().x(), at(0.25), 0.01);
    move(at(0.5), kY + 40);
    move(at(1) + 300, 100);  // far past the end, off the slider
    move(kTrack - 50, kY);   // left of the start
    EXPECT_NEAR(part_box("SliderFill").width(), 0, 0.01);
    release(at(0.6), kY);
    EXPECT_EQ(calls, (Calls{"dragged 0.25", "dragged 0.5", "dragged 1", "dragged 0", "released 0.6"}));
    // Back to the committed value until the parent publishes another.
    EXPECT_NEAR(part_box("SliderKnob").center().x(), at(0.2), 0.01);
    EXPECT_NEAR(part_box("SliderFill").width(), 0.2 * kTrackWidth, 0.01);

    // A plain tap: dragged and released with the same fraction.
    calls.clear();
    EXPECT_EQ(tap(at(0.75), kY), (Calls{"dragged 0.75", "released 0.75"}));
}

TEST_F(SliderTest, ACancelledDragFallsBackToTheValue) {
    make("value: 0.4");
    press(at(0.9), kY);
    move(at(0.8), kY);
    part("SliderDragArea")->setEnabled(false);  // the gesture is withdrawn
    host().process();
    EXPECT_EQ(calls, (Calls{"dragged 0.9", "dragged 0.8", "dragged 0.4"}));
    release(at(0.8), kY);
    EXPECT_EQ(calls.size(), 3u);  // no release after a cancel
    EXPECT_NEAR(part_box("SliderKnob").center().x(), at(0.4), 0.01);
}

TEST_F(SliderTest, EndButtonsSnapToWholePercentAndStep) {
    struct Case {
        double value;
        int step;
        bool right;
        const char* reported;
    };
    const std::vector<Case> cases = {
        {0.456, 10, false, "released 0.36"}, {0.456, 10, true, "released 0.56"}, {1, 1, true, "released 1"},
        {0.03, 10, false, "released 0"},     {0.97, 10, true, "released 1"},     {0.456, 0, false, "released 0.46"},
        {0.125, 1, true, "released 0.14"},   {-0.2, 1, false, "released 0"},     {0.5, 1, false, "released 0.49"},
    };
    for (const auto& c : cases) {
        make("value: " + std::to_string(c.value) + "; step: " + std::to_string(c.step));
        // The buttons are 101 square at the slider's ends, 3.5 down.
        EXPECT_EQ(tap(c.right ? 100 + 693 - 50 : 150, 354), (Calls{c.reported}))
            << c.value << " step " << c.step << (c.right ? " right" : " left");
    }
}

TEST_F(SliderTest, EndGlyphsAndWhichEndsTakeTaps) {
    make("left_end: SliderEnd.None; right_end: 5; value: 0.5", kInsets, "");
    EXPECT_EQ(part("SunSmallDisc"), nullptr);
    // No button at a None end, nor a drag: the tap reaches what lies beneath.
    EXPECT_EQ(tap(150, 354), (Calls{"page_tapped"}));
    ASSERT_NE(part("Moon"), nullptr);  // any end past the suns is the outlined moon
    EXPECT_FALSE(part("Moon")->property("filled").toBool());
    EXPECT_EQ(tap(743, 354), (Calls{"released 0.51"}));

    slider_->setProperty("right_end", 4);
    host().process();
    EXPECT_TRUE(part("Moon")->property("filled").toBool());
    EXPECT_EQ(part_box("Moon"), QRectF(100 + 592 + 24.5, 303.5 + 24.5, 52, 52));
    slider_->setProperty("right_end", 2);
    host().process();
    EXPECT_EQ(part("Moon"), nullptr);
    EXPECT_EQ(part_box("SunLargeDisc"), QRectF(100 + 592 + 19.5, 303.5 + 19.5, 62, 62));
    EXPECT_NE(part("SunLargeRays"), nullptr);
}

TEST_F(SliderTest, AValueOutsideTheTrackIsDrawnAsItIs) {
    make("value: 1.5");
    EXPECT_NEAR(part_box("SliderFill").width(), 1.5 * kTrackWidth, 0.01);
    EXPECT_NEAR(part_box("SliderKnob").center().x(), at(1.5), 0.01);
    slider_->setProperty("value", -0.5);
    host().process();
    EXPECT_FALSE(part("SliderFill")->isVisible());
    EXPECT_NEAR(part_box("SliderKnob").center().x(), at(-0.5), 0.01);
}

TEST_F(SliderTest, ATrackOfNoWidthCountsEveryFingerAsAnEnd) {
    make("inset_left: 346.5; inset_right: 346.5", "");
    EXPECT_EQ(slider_->property("track_width").toDouble(), 0);
    EXPECT_EQ(call("fraction", 0).toDouble(), 1);  // 0 / 0
    EXPECT_EQ(call("fraction", -3).toDouble(), 0);
    EXPECT_EQ(call("fraction", 3).toDouble(), 1);
}

TEST_F(SliderTest, ColoursFollowDarkMode) {
    make("value: 0.5");
    render();
    EXPECT_GREY(grey(300, 354), 0);    // the filled part
    EXPECT_GREY(grey(600, 354), 205);  // the track
    EXPECT_GREY(grey(446, 330), 0);    // the knob's border, at its top
    EXPECT_GREY(grey(446, 340), 255);  // inside the knob
    w().appearance()->set_dark_mode(true);
    render();
    EXPECT_GREY(grey(300, 354), 255);
    EXPECT_GREY(grey(600, 354), 50);
    EXPECT_GREY(grey(446, 330), 255);
    EXPECT_GREY(grey(446, 340), 0);
}

}  // namespace
}  // namespace velmar_reader::readerui::testing
