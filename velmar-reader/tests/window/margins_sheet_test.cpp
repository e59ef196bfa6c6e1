// The margins sheet: where it exists, its card at the start size, what taps
// raise (and that nothing reaches the page), the segments by value, the
// reader's sentence, and its colours.
#include <QRegularExpression>

#include "sheet_fixture.h"
#include "window/appearance.h"

namespace velmar_reader::readerui::testing {
namespace {

using MarginsSheetTest = SheetTest;

// The panel word alone decides: "margins" brings up the card with the bars hidden or shown. The
// match is exact, so a capital M or an empty word gives no card.
TEST_F(MarginsSheetTest, ExistsForItsWordAlone) {
    // The first entry must spell out its tuple type, because the bare braces after it are
    // converted to that type.
    for (const auto& [bars, panel, shown] : {std::tuple{false, "margins", true},
                                             {true, "margins", true},
                                             {true, "Margins", false},
                                             {true, "", false},
                                             {true, "aa", false}}) {
        open(panel, bars);
        EXPECT_EQ(item("MarginsCard") != nullptr, shown) << bars << " '" << panel << "'";
    }
}

// The card keeps 25 clear on every side, so a width of 1404 gives 1404 - 50 = 1354. The two
// segments share the row less a gap of 2: (1404 - 200 - 2) / 2 = 601, which puts the second at 100
// + 601 + 2 = 703.
TEST_F(MarginsSheetTest, CardAndSegmentsAtTheStartSize) {
    open("margins", false);
    EXPECT_EQ(box("MarginsCard"), QRectF(25, 25, 1214, 1630));
    EXPECT_EQ(box("MarginsCloseBox"), QRectF(1132, 31, 100, 100));
    EXPECT_EQ(box("MarginsCross"), QRectF(1167, 66, 30, 30));
    EXPECT_EQ(box("MarginsRowBox"), QRectF(100, 272, 1064, 47));
    EXPECT_EQ(box("Vertical0"), QRectF(100, 470, 531, 82));
    EXPECT_EQ(box("Vertical1"), QRectF(633, 470, 531, 82));
    EXPECT_EQ(box("MarginsExplanation").width(), 1040);
    // The segment's middle is 470 + 82 / 2 = 511; the tolerance leaves room for a label placed
    // half a pixel off.
    EXPECT_NEAR(box("VerticalLabel1").center().y(), 511, 0.51);
    // The sheet stays open while the window grows, so its boxes have to follow the new size by
    // themselves.
    w().set_surface_width(1404);
    w().set_surface_height(1872);
    EXPECT_EQ(box("MarginsCard"), QRectF(25, 25, 1354, 1822));
    EXPECT_EQ(box("Vertical1"), QRectF(703, 470, 601, 82));
}

TEST_F(MarginsSheetTest, TapsChooseOrCloseAndNothingReachesThePage) {
    open("margins", false);
    struct Case {
        double x, y;
        Calls calls;
    };
    // The cases share one open sheet. Later taps still find the segments after the close calls, so
    // a tap only reports and doesn't take the sheet down.
    const std::vector<Case> cases = {
        {10, 10, {}},  // the grey frame
        {600, 1660, {}},
        {600, 900, {}},  // empty card
        {600, 80, {}},   // the title
        {1182, 81, {"margins_sheet_closed"}},
        {1140, 40, {"margins_sheet_closed"}},  // a corner of the close box
        {300, 500, {"vertical_chosen 0"}},
        {900, 500, {"vertical_chosen 1"}},
        {632, 500, {}},  // the gap between them
    };
    for (const auto& c : cases) EXPECT_EQ(tap(c.x, c.y), c.calls) << c.x << "," << c.y;
    w().set_vertical(1);
    EXPECT_EQ(tap(900, 500), (Calls{"vertical_chosen 1"}));  // the selected one again
}

TEST_F(MarginsSheetTest, TheValueSelectsOneSegmentAndTheSentenceWraps) {
    open("margins", false);
    const QColor ink(0, 0, 0), paper(255, 255, 255);
    for (const auto& [value, first, second] :
         {std::tuple{0, true, false}, {1, false, true}, {2, false, false}, {-1, false, false}}) {
        // 2 and -1 match no segment, so both stay light with ink labels. The grey samples lie 4
        // pixels in from each segment's top left corner, clear of the centred label.
        w().set_vertical(value);
        render();
        EXPECT_GREY(grey(104, 474), first ? 38 : 217) << value;
        EXPECT_GREY(grey(637, 474), second ? 38 : 217) << value;
        EXPECT_EQ(item("VerticalLabel0")->property("color").value<QColor>(), first ? paper : ink) << value;
        EXPECT_EQ(item("VerticalLabel1")->property("color").value<QColor>(), second ? paper : ink) << value;
    }
    // No sentence has been set yet, so this is the height of an empty one.
    const double one_line = box("VerticalNote").height();
    w().set_vertical_text(QStringLiteral("The page runs rows 221 to 1465, with the header on and the footer on."));
    const double line = box("VerticalNote").height();
    EXPECT_GT(line, 0);
    EXPECT_EQ(box("VerticalNote"), QRectF(124, 609, 1040, line));
    // A space after every ninth letter gives the wrapping places to break the line.
    w().set_vertical_text(QString(400, QChar('w')).replace(QRegularExpression("(w{9})"), "\\1 "));
    EXPECT_GT(box("VerticalNote").height(), 2 * line);  // wrapped within 1040
    EXPECT_GT(one_line, 0);                             // an empty sentence still takes a line
}

TEST_F(MarginsSheetTest, DarkSwapsTheCardButNotTheGreys) {
    open("margins", false);
    render();
    EXPECT_GREY(grey(10, 10), 77);
    EXPECT_GREY(grey(600, 900), 255);
    EXPECT_GREY(grey(25, 900), 0);
    w().appearance()->set_dark_mode(true);
    render();
    EXPECT_GREY(grey(10, 10), 77);
    EXPECT_GREY(grey(600, 900), 0);
    EXPECT_GREY(grey(25, 900), 255);
    // The test never sets the value, so this relies on 0 being the one the sheet opens with.
    EXPECT_GREY(grey(104, 474), 38);  // Standard selected: still grey 38
    EXPECT_GREY(grey(637, 474), 217);
    EXPECT_EQ(item("VerticalLabel0")->property("color").value<QColor>(), QColor(0, 0, 0));
    EXPECT_EQ(item("VerticalLabel1")->property("color").value<QColor>(), QColor(255, 255, 255));
    EXPECT_GT(pixels_near(box("MarginsCross"), 255), 30);
}

}  // namespace
}  // namespace velmar_reader::readerui::testing
