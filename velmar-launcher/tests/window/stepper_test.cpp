// The selector row: its value box sized by the value up to 824, the label
// taking the rest, the chevrons and fill by `open`, the rule, the tap.
#include <string>

#include <QPointer>
#include <QQuickItem>

#include "widgets_fixture.h"

namespace velmar_launcher::widgets_test {
namespace {

// Loads one Stepper in a scene 1136 wide and 120 high, 16 more than the row's own 104, so that a
// tap can also land below it. The map's entries are set in key order ("label" before "value") and
// processed before returning, so callers can read geometry at once. A failed load gives null,
// which callers must check first.
std::unique_ptr<Scene> row(const QVariantMap& initial = {}) {
    auto s = load(R"(
        Rectangle {
            width: 1136; height: 120
            color: Theme.dark_mode ? "black" : "white"
            Stepper { id: stepper; objectName: "stepper" }
        })",
                  1136, 120);
    if (s) {
        for (auto it = initial.begin(); it != initial.end(); ++it)
            s->set("stepper", it.key().toStdString(), it.value());
        s->process();
    }
    return s;
}

TEST(Stepper, ValueBoxGrowsWithTheValueUpTo824) {
    auto s = row({{"label", "Sleep after"}});
    ASSERT_TRUE(s);
    // No value: the box holds the chevron alone.
    EXPECT_EQ(s->geometry("StepperBox"), QRectF(1088, 6, 48, 62));
    EXPECT_EQ(s->geometry("StepperLabel").x(), 0);
    EXPECT_EQ(s->geometry("StepperLabel").y(), 8);
    EXPECT_EQ(s->geometry("StepperLabel").width(), 1064);

    s->set("stepper", "value", "15 minutes");
    s->process();
    // The expected box is built from the text's own width v, so no font metric is hard-coded: 10
    // before the text, 10 after it and the 28 of the chevron make the 48 added to v. The asserts
    // keep v under the cap, where this sum holds.
    const double v = s->get("StepperValue", "implicitWidth").toDouble();
    ASSERT_GT(v, 100);
    ASSERT_LT(v, 824);
    EXPECT_EQ(s->geometry("StepperBox"), QRectF(1136 - (v + 48), 6, v + 48, 62));
    EXPECT_EQ(s->geometry("StepperValue").topLeft(), QPointF(1136 - (v + 48) + 10, 14));
    EXPECT_EQ(s->geometry("StepperValue").width(), v);
    EXPECT_EQ(s->geometry("StepperLabel").width(), 1136 - (v + 48) - 24);
    EXPECT_FALSE(s->get("StepperValue", "truncated").toBool());

    // Past the cap the box is 824 + 48 = 872 wide and starts at 1136 - 872 = 264. The gap of 24
    // then leaves the label 264 - 24 = 240, so both texts must be cut.
    s->set("stepper", "value",
           QString("A choice far too long to stand beside any label on this row at all, really").repeated(2));
    s->set("stepper", "label", "A label that is much longer than the 240 units left to it");
    s->process();
    EXPECT_EQ(s->geometry("StepperBox"), QRectF(264, 6, 872, 62));
    EXPECT_EQ(s->geometry("StepperValue").width(), 824);
    EXPECT_TRUE(s->get("StepperValue", "truncated").toBool());
    EXPECT_EQ(s->geometry("StepperLabel").width(), 240);
    EXPECT_TRUE(s->get("StepperLabel", "truncated").toBool());
}

TEST(Stepper, OpenFillsTheBoxAndTurnsTheChevronUp) {
    auto s = row({{"value", "Portrait"}});
    ASSERT_TRUE(s);
    // The samples below are taken 4 in from the box's left edge and 4 down from its top. The text
    // starts 10 in and 8 down, so the pixel shows the fill and no glyph.
    const QRectF box = s->geometry("StepperBox");
    s->render();
    EXPECT_TRUE(s->item("StepperChevronDown"));
    EXPECT_FALSE(s->item("StepperChevronUp"));
    EXPECT_EQ(s->geometry("StepperChevronDown"), QRectF(1108, 22, 28, 28));
    // Closed: no fill, ink text.
    EXPECT_EQ(s->pixel(int(box.x()) + 4, 10), kWhite);
    EXPECT_EQ(s->get("StepperValue", "color").value<QColor>(), QColor("#000000"));

    s->set("stepper", "open", true);
    s->render();
    EXPECT_FALSE(s->item("StepperChevronDown"));
    EXPECT_TRUE(s->item("StepperChevronUp"));
    EXPECT_EQ(s->geometry("StepperChevronUp"), QRectF(1108, 22, 28, 28));
    EXPECT_EQ(s->pixel(int(box.x()) + 4, 10), kBlack);
    EXPECT_EQ(s->get("StepperValue", "color").value<QColor>(), QColor("#FFFFFF"));
    EXPECT_EQ(s->get("StepperChevronUp", "stroke_color").value<QColor>(), QColor("#FFFFFF"));
    {
        // Dark and open: a white box, black text and chevron.
        DarkMode dark;
        s->render();
        EXPECT_EQ(s->pixel(int(box.x()) + 4, 10), kWhite);
        EXPECT_EQ(s->get("StepperValue", "color").value<QColor>(), QColor("#000000"));
        EXPECT_EQ(s->get("StepperChevronUp", "stroke_color").value<QColor>(), QColor("#000000"));
    }
}

TEST(Stepper, RuleComesAndGoesWithDividerTheRowKeepsItsHeight) {
    auto s = row();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->geometry("StepperRule"), QRectF(0, 103, 1136, 1));
    s->render();
    EXPECT_NEAR(s->grey(500, 103), 0xCD, 3);
    // Without the divider the same pixel must show the ground, while the height and the touch area
    // stay at 104, so a row stacked below does not move.
    s->set("stepper", "divider", false);
    s->render();
    EXPECT_FALSE(s->item("StepperRule"));
    EXPECT_EQ(s->pixel(500, 103), kWhite);
    EXPECT_EQ(s->geometry("stepper").height(), 104);
    EXPECT_EQ(s->geometry("StepperTouch"), QRectF(0, 0, 1136, 104));
}

TEST(Stepper, ATapRaisesClickedAndLeavesOpenAlone) {
    auto s = row({{"label", "Orientation"}, {"value", "Portrait"}});
    ASSERT_TRUE(s);
    s->watch("stepper", "clicked", "clicked");
    // Two points near opposite corners, one on the chevron and one mid-row: the whole row is a
    // single target. The later tap at y = 110 is past the row's 104 and must not add a fifth call.
    for (const QPointF p : {QPointF(5, 5), QPointF(1130, 100), QPointF(1110, 30), QPointF(600, 50)}) {
        s->tap(p.x(), p.y());
    }
    EXPECT_EQ(s->log().count("clicked"), 4);
    EXPECT_FALSE(s->get("stepper", "open").toBool());
    s->tap(600, 110);
    EXPECT_EQ(s->log().count("clicked"), 4);
}

}  // namespace
}  // namespace velmar_launcher::widgets_test
