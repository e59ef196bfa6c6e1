// The rotation sheet: its tall and short card, the mark of the orientation
// in force, what a tap raises where, and its colours.
#include <algorithm>
#include <set>

#include "sheet_fixture.h"
#include "window/appearance.h"

namespace velmar_reader::readerui::testing {
namespace {

using RotateSheetTest = SheetTest;

TEST_F(RotateSheetTest, ExistsOnlyWithTheChromeAndItsOwnWord) {
    for (const auto& [bars, panel, shown] : {std::tuple{true, "rotate", true},
                                             {false, "rotate", false},
                                             {true, "Rotate", false},
                                             {true, "rotate ", false},
                                             {true, "", false}}) {
        open(panel, bars);
        EXPECT_EQ(item("RotateCard") != nullptr, shown) << bars << " '" << panel << "'";
    }
}

TEST_F(RotateSheetTest, TallCardWithTheSensorShortWithout) {
    open("rotate");
    EXPECT_EQ(box("RotateCard"), QRectF(643, 162, 396, 290));
    EXPECT_EQ(box("AutoRow"), QRectF(643, 165, 396, 96));
    EXPECT_EQ(box("AutoDivider"), QRectF(643, 261, 396, 1));
    EXPECT_EQ(box("PortraitRow"), QRectF(643, 262, 396, 90));
    EXPECT_EQ(box("MiddleDivider"), QRectF(643, 352, 396, 1));
    EXPECT_EQ(box("LandscapeRow"), QRectF(643, 353, 396, 96));
    EXPECT_EQ(box("RotateTipFill"), QRectF(829, 157, 24, 8));
    // Labels sit centred in their rows.
    EXPECT_NEAR(box("PortraitLabel").center().y(), 307, 0.51);
    EXPECT_NEAR(box("LandscapeLabel").center().y(), 401, 0.51);
    EXPECT_NEAR(box("AutoLabel").center().y(), 213, 0.51);
    EXPECT_EQ(box("PortraitLabel").left(), 643 + 137);
    EXPECT_EQ(box("PortraitLabel").width(), 247);

    w().set_has_motion_sensor(false);
    EXPECT_EQ(box("RotateCard").height(), 193);
    EXPECT_EQ(item("AutoRow"), nullptr);
    EXPECT_EQ(item("AutoDivider"), nullptr);
    EXPECT_EQ(box("PortraitRow").top(), 165);
    EXPECT_EQ(box("MiddleDivider").top(), 255);
    EXPECT_EQ(box("LandscapeRow").top(), 256);

    // The card follows the toolbar's button; the tip keeps pointing at it.
    w().set_surface_width(1680);
    EXPECT_EQ(box("RotateCard").left(), 1059);
    EXPECT_EQ(box("RotateTipFill").left(), 1245);
    w().set_surface_width(600);
    EXPECT_EQ(box("RotateCard").left(), 10);
    EXPECT_EQ(box("RotateTipFill").left(), 165);
}

TEST_F(RotateSheetTest, MarksTheRowOfTheModeInForce) {
    struct Case {
        bool sensor;
        const char* mode;
        std::set<std::string> marks;
    };
    const std::vector<Case> cases = {
        {true, "auto", {"AutoMark"}},
        {true, "portrait", {"PortraitMark"}},
        {true, "landscape", {"LandscapeMark"}},
        {true, "Portrait", {}},
        {true, "", {}},
        {false, "auto", {}},  // no auto row to mark
        {false, "landscape", {"LandscapeMark"}},
    };
    open("rotate");
    for (const auto& c : cases) {
        w().set_has_motion_sensor(c.sensor);
        w().set_rotation(QString::fromUtf8(c.mode));
        std::set<std::string> marks;
        for (const char* name : {"AutoMark", "PortraitMark", "LandscapeMark"}) {
            if (item(name)) marks.insert(name);
        }
        EXPECT_EQ(marks, c.marks) << c.sensor << " " << c.mode;
    }
    w().set_has_motion_sensor(true);
    w().set_rotation(QStringLiteral("portrait"));
    EXPECT_EQ(box("PortraitMark"), QRectF(656, 267, 80, 80));
    EXPECT_EQ(box("ChoiceGlyph"), QRectF(667.5, 278.5, 57, 57));
}

TEST_F(RotateSheetTest, TapsChooseARowOrDismiss) {
    struct Case {
        double x, y;
        Calls calls;
    };
    const std::vector<Case> tall = {
        {100, 100, {"panel_dismissed"}},  // the page
        {841, 108, {"panel_dismissed"}},  // the rotate button under the backdrop
        {841, 159, {"panel_dismissed"}},  // the tip, above the card's edge
        {643 + 200, 163, {}},             // the top border
        {643 + 200, 261, {}},             // a divider
        {643 + 200, 450, {}},             // the bottom border
        {643 + 200, 213, {"rotate_chosen auto"}},
        {643 + 10, 307, {"rotate_chosen portrait"}},
        {643 + 390, 401, {"rotate_chosen landscape"}},
        {642, 307, {"panel_dismissed"}},
        {1100, 1600, {"panel_dismissed"}},
    };
    open("rotate");
    w().set_rotation(QStringLiteral("portrait"));
    for (const auto& c : tall) EXPECT_EQ(tap(c.x, c.y), c.calls) << c.x << "," << c.y;

    w().set_has_motion_sensor(false);
    const std::vector<Case> short_card = {
        {643 + 200, 210, {"rotate_chosen portrait"}},  // the row already in force, again
        {643 + 200, 304, {"rotate_chosen landscape"}},
        {643 + 200, 400, {"panel_dismissed"}},  // below the short card
    };
    for (const auto& c : short_card) EXPECT_EQ(tap(c.x, c.y), c.calls) << c.x << "," << c.y;

    // Without the sheet the same tap reaches the rotate button.
    open("");
    const Calls bare = tap(841, 108);
    EXPECT_NE(std::find(bare.begin(), bare.end(), "icon_pressed rotate"), bare.end());
    open("rotate");

    // A press on a row lifted outside it raises nothing.
    calls.clear();
    press(800, 210);
    release(800, 600);
    EXPECT_TRUE(calls.empty());
}

TEST_F(RotateSheetTest, InkAndPaperSwapInDarkMode) {
    open("rotate");
    w().set_rotation(QStringLiteral("portrait"));
    render();
    EXPECT_GREY(grey(644, 300), 0);     // left border
    EXPECT_GREY(grey(1000, 300), 255);  // paper
    EXPECT_GREY(grey(841, 163), 255);   // the tip's fill over the top border
    EXPECT_GREY(grey(700, 163), 0);     // the top border beside the tip
    EXPECT_GREY(grey(696, 270), 0);     // the disc
    EXPECT_GREY(grey(800, 352), 0);     // the divider
    EXPECT_GREY(grey(600, 300), 255);   // the page beside the card

    w().appearance()->set_dark_mode(true);
    render();
    EXPECT_GREY(grey(644, 300), 255);
    EXPECT_GREY(grey(1000, 300), 0);
    EXPECT_GREY(grey(841, 163), 0);
    EXPECT_GREY(grey(696, 270), 255);
    EXPECT_GREY(grey(800, 352), 255);
}

}  // namespace
}  // namespace velmar_reader::readerui::testing
