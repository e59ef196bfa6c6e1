// The rows the settings pages are built from: the settings row with its
// optional parts, the on/off row, the note paragraphs, the text button and
// the section heading; their widths, their parts made and dropped, their
// taps, and dark mode without anything made again.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <QFont>
#include <QPointer>
#include <QQuickItem>

#include "widgets_fixture.h"

namespace velmar_launcher::widgets_test {
namespace {

// Within one step of RGB565 of the wanted colour.
::testing::AssertionResult near(const QColor& got, const char* want) {
    // RGB565 keeps five bits of red and blue, so neighbouring levels lie about 8 apart, and the
    // same 8 is allowed on green. A wanted "#969696" (150) accepts 142 to 158 on each channel.
    const QColor w(want);
    if (std::abs(got.red() - w.red()) <= 8 && std::abs(got.green() - w.green()) <= 8 &&
        std::abs(got.blue() - w.blue()) <= 8) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << got.name().toStdString() << " is not " << want;
}

// The colour is read from the item's property, not from the picture, so no render is needed before
// it.
QColor colour(const Scene& s, std::string_view item, std::string_view property = "color") {
    return s.get(item, property).value<QColor>();
}

// A text far wider than any limit of a row.
const QString kLong =
    QStringLiteral("Portrait with the buttons down, turned whenever the device is turned, and a great deal more");

// The props are pasted into the QML source as they stand, so they must be valid QML with their own
// quotes, parted by semicolons. The scene is larger than the row, which ends at x 1136 and y 104,
// so the tests can look and tap past its edges.
std::unique_ptr<Scene> row_scene(const std::string& props = {}) {
    return load("Item { width: 1200; height: 120\n SettingsRow { objectName: \"row\"; " + props + " } }", 1200, 120);
}

// ---- SettingsRow --------------------------------------------------------------

TEST(SettingsRow, TheValueAndTheChevronShareTheTitleLine) {
    // Only the two inputs and three numbers are listed. The title's width follows from the value's
    // place: it starts at 0 and ends 24 before the value, as in 1090 - 24 = 1066 or 264 - 24 =
    // 240.
    struct Case {
        bool chevron;
        QString value;
        double value_x, value_width, title_width;
    };
    // The value ends at 1136, or at 1090 beside the chevron, and does not start left of 264. That
    // leaves 1136 - 264 = 872 or 1090 - 264 = 826 at most. An empty value is 0 wide and stands at
    // the right end itself.
    const Case cases[] = {
        {true, {}, 1090, 0, 1066},  // nothing set: chevron and rule
        {false, {}, 1136, 0, 1112},
        {false, kLong, 264, 872, 240},  // the value at its limit
        {true, kLong, 264, 826, 240},   // beside the chevron: ends at 1090
    };
    auto s = row_scene("title: \"Screen orientation\"");
    ASSERT_TRUE(s);
    // One scene serves all the cases, so the chevron is dropped after the first and made again for
    // the last. Both properties are written each time, so nothing carries over from the case
    // before.
    for (const Case& c : cases) {
        s->set("row", "chevron", c.chevron);
        s->set("row", "value", c.value);
        s->process();
        const QRectF value = s->geometry("RowValue");
        EXPECT_DOUBLE_EQ(value.x(), c.value_x) << c.chevron << " " << c.value.size();
        EXPECT_DOUBLE_EQ(value.width(), c.value_width);
        EXPECT_DOUBLE_EQ(s->geometry("RowTitle").width(), c.title_width);
        // A chevron that is switched off must be gone from the tree, not just hidden, while the
        // rule stays in each case.
        EXPECT_EQ(s->item("RowChevron") != nullptr, c.chevron);
        EXPECT_TRUE(s->item("RowRule"));
        EXPECT_FALSE(s->item("RowSubtitle"));
    }
    // The long value is cut at its end, right-aligned; so is a long title,
    // which keeps 24 clear of the value.
    ASSERT_GT(s->get("RowValue", "implicitWidth").toDouble(), 872);
    EXPECT_TRUE(s->get("RowValue", "truncated").toBool());
    // The last case left the long value and the chevron in place, so title and value now both want
    // more room than there is.
    s->set("row", "title", kLong);
    s->process();
    EXPECT_TRUE(s->get("RowTitle", "truncated").toBool());
    s->render();
    // The title ends at 240 and the value starts at 264, so these 24 columns must stay paper along
    // the text line. The bound of 200 instead of pure white lets a faint edge of a letter pass.
    for (int y = 14; y < 60; ++y) {
        for (int x = 240; x < 264; ++x) EXPECT_GT(s->grey(x, y), 200) << x << "," << y;
    }
}

TEST(SettingsRow, TheChevronBoxRunsEightPastTheRowAndIsNotClipped) {
    auto s = row_scene();
    ASSERT_TRUE(s);
    // The box begins 8 after the value's end at 1090 and runs to 1098 + 46 = 1144, which is 8 past
    // the row's 1136. Its middle is at y 21 + 23 = 44.
    EXPECT_EQ(s->geometry("RowChevron"), QRectF(1098, 21, 46, 46));
    // With clipping on, the last 8 units of the chevron's box would be cut off.
    EXPECT_FALSE(s->item("row")->clip());
    EXPECT_TRUE(near(colour(*s, "RowChevron"), "#969696"));
    s->render();
    // The grey stroke shows; nothing of the row lies past the chevron box.
    EXPECT_GT(dark_pixels(*s, 1098, 21, 46, 46) + s->count_not({1098, 21, 46, 46}, kWhite), 40);
    // The strip runs from 1145 to the scene's edge at 1200, over the row's full height of 104.
    EXPECT_EQ(s->count_not({1145, 0, 55, 104}, kWhite), 0);
}

TEST(SettingsRow, TheSubtitleIsMadeWhileItHasTextAndEndsWhereTheValueEnds) {
    auto s = row_scene("title: \"Wi-Fi\"; value: \"On\"");
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->item("RowSubtitle"));
    s->set("row", "subtitle", QStringLiteral("Connected to Home"));
    s->process();
    // A QPointer turns null when its item is destroyed, so the check after the text is emptied
    // tells a dropped subtitle from one that is only hidden.
    const QPointer<QQuickItem> first = s->item("RowSubtitle");
    ASSERT_TRUE(first);
    const double natural = s->get("RowSubtitle", "implicitWidth").toDouble();
    // The placing checked next holds only for a text below its limit; a wider one would be cut and
    // start at 264.
    ASSERT_LT(natural, 826);
    // The subtitle ends at 1090 like the value, so a text 300 wide would start at 790. The height
    // is compared with itself, which leaves only x, y and width tested.
    EXPECT_EQ(s->geometry("RowSubtitle"), QRectF(1090 - natural, 56, natural, s->geometry("RowSubtitle").height()));
    EXPECT_EQ(s->get("RowSubtitle", "font").value<QFont>().pixelSize(), 27);
    EXPECT_TRUE(near(colour(*s, "RowSubtitle"), "#969696"));
    // Past its limit it is cut from x 264, 826 wide (872 to 1136 without
    // the chevron).
    s->set("row", "subtitle", kLong);
    s->process();
    EXPECT_EQ(s->geometry("RowSubtitle").x(), 264);
    EXPECT_EQ(s->geometry("RowSubtitle").width(), 826);
    // Without the chevron the right end moves from 1090 to 1136 and the left limit stays, so the
    // cut text gains 46: 826 + 46 = 872.
    s->set("row", "chevron", false);
    s->process();
    EXPECT_EQ(s->geometry("RowSubtitle").x(), 264);
    EXPECT_EQ(s->geometry("RowSubtitle").width(), 872);
    EXPECT_TRUE(s->get("RowSubtitle", "truncated").toBool());
    // Emptied, the line is dropped; a new text makes a new one.
    s->set("row", "subtitle", QString());
    s->process();
    EXPECT_TRUE(first.isNull());
    EXPECT_FALSE(s->item("RowSubtitle"));
    s->set("row", "subtitle", QStringLiteral("Off"));
    s->process();
    EXPECT_TRUE(s->item("RowSubtitle"));
}

TEST(SettingsRow, ALargeValueStandsLevelWithTheTitle) {
    auto s = row_scene("title: \"Time\"; value: \"10:42\"");
    ASSERT_TRUE(s);
    // The third pass goes back to the small value, to show that the change is undone in full and
    // not only made once.
    for (const bool large : {false, true, false}) {
        s->set("row", "large_value", large);
        s->process();
        // The large value has the same top as the title, 8, and the small one stands 6 lower. The
        // title must not move in either case.
        EXPECT_EQ(s->geometry("RowValue").y(), large ? 8 : 14);
        EXPECT_EQ(s->get("RowValue", "font").value<QFont>().pixelSize(), large ? 42 : 36);
        EXPECT_EQ(s->geometry("RowTitle").y(), 8);
    }
}

TEST(SettingsRow, ATapAnywhereOnTheRowRaisesTappedOnce) {
    auto s = row_scene("title: \"Wi-Fi\"; value: \"On\"; subtitle: \"Connected\"");
    ASSERT_TRUE(s);
    s->watch("row", "tapped", "tapped");
    // The title, the value, the subtitle, the chevron, the rule, both ends.
    const QPointF taps[] = {{40, 30}, {1060, 30}, {1060, 70}, {1120, 44}, {600, 103}, {1, 1}, {1135, 102}};
    for (const QPointF& p : taps) {
        // The log is emptied before each tap, so a count of exactly one belongs to that tap alone.
        // A part that took the tap for itself would give 0, and one that raised the signal beside
        // the row would give 2.
        s->log().clear();
        s->tap(p.x(), p.y());
        EXPECT_EQ(s->log().count("tapped"), 1) << p.x() << "," << p.y();
    }
    s->log().clear();
    // This point is below the row, whose last line is y 103.
    s->tap(600, 110);
    s->tap(1140, 44);  // on the chevron's overhang, outside the row's area
    EXPECT_EQ(s->log().count("tapped"), 0);
}

TEST(SettingsRow, DarkModeRecoloursEveryPartWithoutMakingItAgain) {
    auto s = row_scene("title: \"Wi-Fi\"; value: \"On\"; subtitle: \"Connected\"");
    ASSERT_TRUE(s);
    // The pointers are kept from before the switch. Had a part been destroyed and made again, its
    // QPointer would be null and differ from the new item, even if that item got the old address.
    const QPointer<QQuickItem> chevron = s->item("RowChevron"), rule = s->item("RowRule"),
                               subtitle = s->item("RowSubtitle");
    EXPECT_TRUE(near(colour(*s, "RowTitle"), "#000000"));
    EXPECT_TRUE(near(colour(*s, "RowRule"), "#CDCDCD"));
    {
        // The mode lasts as long as this object, so the closing brace brings the light colours
        // back for the checks that follow.
        DarkMode dark;
        s->process();
        EXPECT_EQ(chevron.data(), s->item("RowChevron"));
        EXPECT_EQ(rule.data(), s->item("RowRule"));
        EXPECT_EQ(subtitle.data(), s->item("RowSubtitle"));
        // Each dark colour is the light one inverted: 0 becomes 255, 150 (#969696) becomes 105
        // (#696969), and 205 (#CDCDCD) becomes 50 (#323232).
        EXPECT_TRUE(near(colour(*s, "RowTitle"), "#FFFFFF"));
        EXPECT_TRUE(near(colour(*s, "RowValue"), "#FFFFFF"));
        EXPECT_TRUE(near(colour(*s, "RowSubtitle"), "#696969"));
        EXPECT_TRUE(near(colour(*s, "RowChevron"), "#696969"));
        EXPECT_TRUE(near(colour(*s, "RowRule"), "#323232"));
        s->render();
        // The rule is the row's last line, y 103. Reading the drawn pixel shows that the new
        // colour reached the picture and not only the property.
        EXPECT_TRUE(near(s->color(600, 103), "#323232"));
    }
    s->render();
    EXPECT_TRUE(near(s->color(600, 103), "#CDCDCD"));
}

// ---- OptionRow ----------------------------------------------------------------

std::unique_ptr<Scene> option_scene(const std::string& props = {}) {
    // The handler stores the state it finds in `checked` at the moment the signal arrives, which
    // is how the order of flip and signal can be tested. It assigns a new array from concat, since
    // pushing into the old one would not notify of a change.
    return load(R"(
        Rectangle { width: 1200; height: 120; color: Theme.dark_mode ? "black" : "white"
            property var seen: []
            OptionRow { objectName: "row"; label: "Sync when on Wi-Fi"; )" +
                    props + R"(
                onToggled: parent.seen = parent.seen.concat([checked]) } })",
                1200, 120);
}

TEST(OptionRow, ATapFlipsCheckedBeforeRaisingToggled) {
    auto s = option_scene();
    ASSERT_TRUE(s);
    s->watch("row", "toggled", "toggled");
    s->tap(100, 40);   // the label
    s->tap(1100, 40);  // the word "On"
    // One toggle for each tap, wherever on the row it lands.
    EXPECT_EQ(s->log().count("toggled"), 2);
    // The handler saw the new state each time.
    EXPECT_EQ(s->get("seen").toList(), (QVariantList{true, false}));
    EXPECT_FALSE(s->get("row", "checked").toBool());
    // A state written from outside shows; the word never changes.
    s->set("row", "checked", true);
    s->process();
    EXPECT_TRUE(s->item("OptionMark"));
    EXPECT_EQ(s->get("OptionState", "text").toString(), QStringLiteral("On"));
    EXPECT_EQ(s->log().count("toggled"), 2);
}

TEST(OptionRow, ARowThatFollowsAsksForTheOtherStateAndShowsOnlyItsOwners) {
    // Here `checked` is bound to the owner's property, and `asked` gathers the state each tap
    // wants. The owner deliberately does nothing with the requests, so any change of the row must
    // come from the owner's own property.
    auto s = load(R"(
        Rectangle { width: 1200; height: 120
            property bool owner: false
            property var asked: []
            OptionRow { objectName: "row"; label: "Sync when on Wi-Fi"; follows: true; checked: parent.owner
                onAsked: (on) => parent.asked = parent.asked.concat([on]) } })",
                  1200, 120);
    ASSERT_TRUE(s);
    s->watch("row", "toggled", "toggled");
    s->tap(100, 40);
    // Nothing flipped, nothing toggled: the owner did not answer.
    EXPECT_EQ(s->get("asked").toList(), QVariantList{true});
    EXPECT_FALSE(s->get("row", "checked").toBool());
    EXPECT_FALSE(s->item("OptionMark"));
    // The owner turns it on; the next tap asks for off and the row stays on.
    s->set("owner", true);
    s->process();
    EXPECT_TRUE(s->item("OptionMark"));
    s->tap(1100, 40);
    // The second request is the opposite of the state shown at that time, true, so it asks for
    // false.
    EXPECT_EQ(s->get("asked").toList(), (QVariantList{true, false}));
    EXPECT_TRUE(s->get("row", "checked").toBool());
    // The same check after the second tap: the binding still holds, and the row turns off only
    // now.
    s->set("owner", false);
    s->process();
    EXPECT_FALSE(s->get("row", "checked").toBool());
    EXPECT_EQ(s->log().count("toggled"), 0);
}

TEST(OptionRow, TheBoxIsEmptyUntilCheckedAndTheRuleFollowsItsSwitch) {
    auto s = option_scene();
    ASSERT_TRUE(s);
    // The box spans 1006 to 1040, and its middle height is 16 + 17 = 33, where the border and the
    // inside are sampled below.
    EXPECT_EQ(s->geometry("OptionBox"), QRectF(1006, 16, 34, 34));
    EXPECT_FALSE(s->item("OptionMark"));
    EXPECT_FALSE(s->item("OptionRule"));
    s->render();
    EXPECT_LT(s->grey(1006, 33), 64);   // the border
    EXPECT_GT(s->grey(1027, 33), 200);  // an empty box
    // With the rule off, its line at y 103 and the three above it must be plain paper.
    EXPECT_EQ(s->count_not({0, 100, 1136, 4}, kWhite), 0);

    s->set("row", "checked", true);
    s->set("row", "rule", true);
    s->render();
    EXPECT_EQ(s->geometry("OptionMark"), QRectF(1006, 16, 34, 34));
    // The mark's long stroke, from (18, 31) to (33, 11) of its 42-unit box.
    EXPECT_LT(s->grey(1006 + int(25.5 * 34 / 42), 16 + int(21 * 34 / 42)), 100);
    EXPECT_EQ(s->geometry("OptionRule"), QRectF(0, 103, 1136, 1));
    EXPECT_TRUE(near(s->color(500, 103), "#CDCDCD"));

    // This stays in force to the end of the test; the checks below repeat the light ones with the
    // tones turned round.
    DarkMode dark;
    s->render();
    EXPECT_GT(s->grey(1006, 33), 190);  // the border turns white
    // Four pixels in from the corner lies past the border and clear of the mark.
    EXPECT_LT(s->grey(1010, 20), 64);   // the fill black
    EXPECT_GT(s->grey(1006 + int(25.5 * 34 / 42), 16 + int(21 * 34 / 42)), 150);
    EXPECT_TRUE(near(s->color(500, 103), "#323232"));
}

TEST(OptionRow, ALongLabelIsCutBeforeTheBox) {
    auto s = option_scene();
    ASSERT_TRUE(s);
    s->set("row", "label", kLong);
    s->render();
    // The label starts at 0 and stops 24 before the box: 1006 - 24 = 982.
    EXPECT_EQ(s->geometry("OptionLabel").width(), 982);
    EXPECT_TRUE(s->get("OptionLabel", "truncated").toBool());
    // The strip covers x 983 to 1004, one column short of the label's end and of the box on either
    // side.
    EXPECT_EQ(s->count_not({983, 0, 22, 104}, kWhite), 0);
}

// ---- NoteText -----------------------------------------------------------------

std::unique_ptr<Scene> note_scene() {
    // Only y is set, so the x of 64 and the width of 1136 seen in the tests are the block's own.
    // They leave the same 64 free at the right: 1264 - 64 - 1136 = 64.
    return load(R"(
        Rectangle { width: 1264; height: 900; color: Theme.dark_mode ? "black" : "white"
            NoteText { objectName: "note"; y: 40 } })",
                1264, 900);
}

// Gives the paragraphs' boxes in scene coordinates, from top to bottom. Other children of the
// column are passed over by name, and the sort by y means the order of the children does not
// matter.
std::vector<QRectF> paragraphs(const Scene& s) {
    std::vector<QRectF> out;
    const auto items = s.item("NoteColumn")->childItems();
    for (QQuickItem* it : items) {
        if (it->objectName() == QLatin1String("NoteParagraph"))
            out.push_back(it->mapRectToScene(QRectF(0, 0, it->width(), it->height())));
    }
    std::sort(out.begin(), out.end(), [](const QRectF& a, const QRectF& b) { return a.y() < b.y(); });
    return out;
}

TEST(NoteText, HeightIsItsParagraphsAndTheGapsThatMakeA42Pitch) {
    auto s = note_scene();
    ASSERT_TRUE(s);
    // The sample gives the height of one line in the font really loaded, so the expected sizes are
    // worked out from it and not fixed in the test. It can be read while there are no paragraphs
    // yet.
    const double line = s->get("NoteSample", "implicitHeight").toDouble();
    ASSERT_GT(line, 20);
    const double gap = std::max(0.0, 42 - line);
    // Without paragraphs the block keeps its place and width but takes no height.
    EXPECT_EQ(s->geometry("note"), QRectF(64, 40, 1136, 0));

    struct Case {
        QStringList texts;
        double height;
    };
    const Case cases[] = {
        {{QStringLiteral("Import an account first.")}, line},
        {{QStringLiteral("One."), QStringLiteral("Two."), QStringLiteral("Three.")}, 3 * line + 2 * gap},
        // An empty entry keeps its own line and the gaps around it.
        {{QStringLiteral("One."), QString(), QStringLiteral("Three.")}, 3 * line + 2 * gap},
    };
    for (const Case& c : cases) {
        s->set("note", "paragraphs", c.texts);
        s->render();
        EXPECT_NEAR(s->get("note", "height").toDouble(), c.height, 0.01) << c.texts.join('|').toStdString();
        // The boxes are fetched again for each case, as a new list may come with new items.
        const auto p = paragraphs(*s);
        ASSERT_EQ(p.size(), static_cast<std::size_t>(c.texts.size()));
        for (std::size_t i = 0; i < p.size(); ++i) {
            // With a line no higher than 42 the tops stand at 40, 82 and 124. The empty second
            // entry must therefore still push the third down.
            EXPECT_NEAR(p[i].y(), 40 + i * (line + gap), 0.01) << i;
            EXPECT_EQ(p[i].x(), 64);
            EXPECT_EQ(p[i].width(), 1136);
        }
    }
    // Going back to no paragraphs must drop the items and the height, including any gap left from
    // the case before.
    s->set("note", "paragraphs", QStringList{});
    s->render();
    EXPECT_EQ(s->get("note", "height").toDouble(), 0);
    EXPECT_TRUE(paragraphs(*s).empty());
    // The sample is never seen.
    s->render();
    EXPECT_EQ(s->count_not({0, 0, 1264, 900}, kWhite), 0);
}

TEST(NoteText, AWrappedParagraphPushesTheNextDownAndNothingIsCut) {
    auto s = note_scene();
    ASSERT_TRUE(s);
    const double line = s->get("NoteSample", "implicitHeight").toDouble();
    const double gap = std::max(0.0, 42 - line);
    QString para;
    // Thirty sentences are far too long for one line of 1136, whatever the exact font.
    for (int i = 0; i < 30; ++i) para += QStringLiteral("Copy rclone.conf into the Books folder. ");
    s->set("note", "paragraphs", QStringList{para, QStringLiteral("Then Import accounts.")});
    s->render();
    auto p = paragraphs(*s);
    ASSERT_EQ(p.size(), 2u);
    // Inside a paragraph the lines follow each other without the gap, so its height divided by one
    // line gives the number of lines. Rounding absorbs small fractions.
    const int lines = static_cast<int>(std::lround(p[0].height() / line));
    EXPECT_GE(lines, 3);
    EXPECT_NEAR(p[1].y(), p[0].y() + p[0].height() + gap, 0.01);
    EXPECT_NEAR(s->get("note", "height").toDouble(), p[0].height() + gap + line, 0.01);
    // A narrower block wraps again and grows.
    s->set("note", "width", 600);
    s->render();
    p = paragraphs(*s);
    EXPECT_GT(p[0].height(), lines * line);
    EXPECT_EQ(p[0].width(), 600);
    EXPECT_NEAR(p[1].y(), p[0].y() + p[0].height() + gap, 0.01);
}

TEST(NoteText, ParagraphsAreGreyInBothModesWithoutBeingLaidOutAgain) {
    auto s = note_scene();
    ASSERT_TRUE(s);
    s->set("note", "paragraphs", QStringList{QStringLiteral("One."), QStringLiteral("Two.")});
    s->render();
    // The boxes are kept to compare after the switch. Equal boxes and the same first item together
    // show that only the colour changed.
    const auto before = paragraphs(*s);
    const QPointer<QQuickItem> first = s->item("NoteParagraph");
    EXPECT_TRUE(near(colour(*s, "NoteParagraph"), "#6E6E6E"));
    DarkMode dark;
    s->render();
    EXPECT_EQ(first.data(), s->item("NoteParagraph"));
    // The dark grey is the light one inverted: 255 - 110 = 145, which is #919191.
    EXPECT_TRUE(near(colour(*s, "NoteParagraph"), "#919191"));
    EXPECT_EQ(paragraphs(*s), before);
}

// ---- PillButton ---------------------------------------------------------------

std::unique_ptr<Scene> pill_scene(const std::string& props) {
    // The button stands 50 in from the left and the top, so every pixel and tap in these tests
    // carries that offset, and there is page on each side to tap past the button.
    return load(R"(
        Rectangle { width: 700; height: 200; color: Theme.dark_mode ? "black" : "white"
            PillButton { objectName: "pill"; x: 50; y: 50; )" +
                    props + " } }",
                700, 200);
}

TEST(PillButton, NinetySixHighUnlessSetAndLabelSizedForALayout) {
    auto s = pill_scene("text: \"Sync now\"");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->get("pill", "height").toDouble(), 96);
    // The width stays 0 until someone sets it, although the button reports an implicit one. A
    // plain Item would take its implicit width by itself; here the label's size is only an offer
    // to a layout.
    EXPECT_EQ(s->get("pill", "width").toDouble(), 0);
    EXPECT_DOUBLE_EQ(s->get("pill", "implicitWidth").toDouble(), s->get("PillLabel", "implicitWidth").toDouble());
    EXPECT_DOUBLE_EQ(s->get("pill", "implicitHeight").toDouble(), s->get("PillLabel", "implicitHeight").toDouble());
    EXPECT_GT(s->get("pill", "implicitWidth").toDouble(), 100);
    s->set("pill", "width", 400);
    s->set("pill", "height", 64);
    s->process();
    // Frame and touch area must both follow a size set later; if one lagged, the button would
    // react outside its outline or miss taps inside it.
    EXPECT_EQ(s->geometry("PillFrame"), QRectF(50, 50, 400, 64));
    EXPECT_EQ(s->geometry("PillTouch"), QRectF(50, 50, 400, 64));
    EXPECT_EQ(s->get("PillFrame", "radius").toDouble(), 12);
}

TEST(PillButton, ALongLabelIsCutAndStaysCentred) {
    auto s = pill_scene("width: 300; text: \"Import accounts from rclone.conf\"");
    ASSERT_TRUE(s);
    s->render();
    EXPECT_TRUE(s->get("PillLabel", "truncated").toBool());
    // The label's ink, inside the 3-wide outline: as far from either side,
    // and from the top as from the bottom.
    int left = 1000, right = -1, top = 1000, bottom = -1;
    // Starting 4 in from each side skips the outline, so any dark pixel found belongs to the
    // label.
    for (int y = 50 + 4; y < 50 + 96 - 4; ++y) {
        for (int x = 50 + 4; x < 50 + 300 - 4; ++x) {
            if (s->grey(x, y) < 128) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
        }
    }
    // If no ink was found, right is still -1 and left 1000, and the margins below would mean
    // nothing.
    ASSERT_GE(right, left);
    // The button's last column is 349. Ink from 62 to 337 leaves 12 on both sides, a difference of
    // 0.
    EXPECT_NEAR((left - 50) - (50 + 300 - 1 - right), 0, 4);
    // For ink centred in 96 rows the two distances and 1 add up to 96, as with top 80 and bottom
    // 115: 30 + 65 + 1.
    EXPECT_NEAR((top - 50) + (bottom - 50) + 1, 96, 14);  // ascenders and descenders differ
}

TEST(PillButton, WithoutALabelOnlyTheOutlineShowsAndATapStillCounts) {
    auto s = pill_scene("width: 300");
    ASSERT_TRUE(s);
    s->watch("pill", "clicked", "clicked");
    s->render();
    EXPECT_EQ(s->count_not({50 + 6, 50 + 6, 300 - 12, 96 - 12}, kWhite), 0);
    EXPECT_LT(s->grey(51, 98), 64);
    s->tap(200, 98);
    // This point lies in the corner outside the rounded outline of radius 12, but inside the
    // button's rectangle, which is what takes the taps.
    s->tap(51, 51);
    EXPECT_EQ(s->log().count("clicked"), 2);
    // The button ends at x 350, so a tap at 360 must not count.
    s->tap(360, 98);
    EXPECT_EQ(s->log().count("clicked"), 2);
}

TEST(PillButton, DarkModeInvertsFillOutlineAndLabelAtOnce) {
    auto s = pill_scene("width: 300; text: \"Delete\"");
    ASSERT_TRUE(s);
    s->render();
    // The counted area is 6 in from each side, 300 - 12 by 96 - 12, so the outline is not part of
    // it.
    const int ink = dark_pixels(*s, 56, 56, 288, 84);
    EXPECT_GT(ink, 100);
    DarkMode dark;
    s->render();
    EXPECT_LT(s->grey(60, 60), 64);   // the fill: the page's black
    EXPECT_GT(s->grey(51, 98), 190);  // the outline white
    // In dark mode the label is what is not dark, so its size is the area, 288 * 84 = 24192, less
    // the dark pixels. It may differ from the light count by an eighth, since the soft edges of
    // the letters fall differently on either side of the threshold.
    EXPECT_NEAR(288 * 84 - dark_pixels(*s, 56, 56, 288, 84), ink, ink / 8);
}

// ---- SectionHeading -----------------------------------------------------------

TEST(SectionHeading, TheCaptionIsCentredInTheBandsFirstFiftyUnits) {
    // The page is mid grey on purpose, so the white of the band can be told from what lies behind
    // it.
    auto s = load(R"(
        Rectangle { width: 1264; height: 400; color: "#808080"
            SectionHeading { objectName: "band"; x: 64; y: 100; width: 1136; height: 50; text: "Options" } })",
                  1264, 400);
    ASSERT_TRUE(s);
    const double h = s->get("HeadingText", "implicitHeight").toDouble();
    // The caption is inset by 14 on both sides, 1136 - 28 = 1108, and centred in 50: a height of
    // 36 would put it at 100 + 7 = 107.
    EXPECT_EQ(s->geometry("HeadingText"), QRectF(64 + 14, 100 + (50 - h) / 2, 1108, h));
    EXPECT_EQ(s->get("HeadingText", "font").value<QFont>().weight(), QFont::Bold);
    s->render();
    EXPECT_TRUE(near(s->color(70, 110), "#FFFFFF"));  // the band: the page's colour
    EXPECT_GT(dark_pixels(*s, 78, 100, 300, 50), 50);

    // A taller band keeps the caption in its first 50; the rest is paper.
    s->set("band", "height", 120);
    s->render();
    EXPECT_EQ(s->geometry("HeadingText").y(), 100 + (50 - h) / 2);
    // The rows from 150 to 219 are what the band gained over its first 50, and the caption must
    // not reach into them.
    EXPECT_EQ(s->count_not({64, 150, 1136, 70}, kWhite), 0);
    // A caption of two lines overhangs the band equally; one too wide is cut.
    s->set("band", "text", QStringLiteral("Two\nlines"));
    s->process();
    const double two = s->get("HeadingText", "implicitHeight").toDouble();
    ASSERT_GT(two, 50);
    // The offset turns negative for a caption higher than 50: one of 72 would start at 100 - 11 =
    // 89 and end as far below the fifty units.
    EXPECT_DOUBLE_EQ(s->geometry("HeadingText").y(), 100 + (50 - two) / 2);
    s->set("band", "text", kLong + kLong);
    s->process();
    EXPECT_TRUE(s->get("HeadingText", "truncated").toBool());
    // Too long a caption must be cut and not wrapped, or it would grow over the rows below.
    EXPECT_EQ(s->get("HeadingText", "lineCount").toInt(), 1);

    DarkMode dark;
    s->set("band", "text", QStringLiteral("Options"));
    s->render();
    // The point at x 70 is left of the caption, which starts at 78, so it shows the band alone.
    EXPECT_TRUE(near(s->color(70, 110), "#000000"));
    EXPECT_TRUE(near(colour(*s, "HeadingText"), "#FFFFFF"));
}

// ---- outside texts ------------------------------------------------------------

// Network names, account names, the product name and messages of helpers
// reach these texts: markup in them is shown as written, never applied.
TEST(OutsideTexts, SettingsTextsShowMarkupAsWritten) {
    // The same text twice: bare, to compare with what the items hold, and in quotes, to paste into
    // the QML.
    const QString written = QStringLiteral("<b>A</b> &amp; B");
    const std::string w = "\"<b>A</b> &amp; B\"";
    auto s = load(
        "Column { width: 1264; height: 1000\n"
        " SettingsRow { title: " +
            w + "; value: " + w + "; subtitle: " + w +
            " }\n"
            " SettingsIndexRow { title: " +
            w +
            "; key: \"time\" }\n"
            " OptionRow { label: " +
            w +
            " }\n"
            " NoteText { paragraphs: [" +
            w +
            "] }\n"
            " PillButton { width: 600; text: " +
            w +
            " }\n"
            " SectionHeading { width: 1136; height: 50; text: " +
            w + " } }",
        1264, 1000);
    ASSERT_TRUE(s);
    // Each name is the inner text of one of the parts above, so a text added to the rows that can
    // carry outside words needs its name here as well.
    for (const char* name : {"RowTitle", "RowValue", "RowSubtitle", "EntryTitle", "OptionLabel", "NoteParagraph",
                             "PillLabel", "HeadingText"}) {
        ASSERT_TRUE(s->item(name)) << name;
        EXPECT_EQ(s->get(name, "textFormat").toInt(), Qt::PlainText) << name;
        EXPECT_EQ(s->get(name, "text").toString(), written) << name;
        // All sixteen characters are laid out, tags and entity included:
        // far wider than "A & B", the markup applied, in the same face.
        const double shown = s->get(name, "implicitWidth").toDouble();
        // This overwrites the inner text, so it comes last, after the written form was checked and
        // measured.
        s->set(name, "text", QStringLiteral("A & B"));
        s->process();
        // Sixteen characters against five. Were the tags applied, both widths would be about equal
        // and the factor of 2 would fail.
        EXPECT_GT(shown, 2 * s->get(name, "implicitWidth").toDouble()) << name;
    }
}

}  // namespace
}  // namespace velmar_launcher::widgets_test
