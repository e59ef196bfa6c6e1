// Every sheet rendered on the larger panel (1404 x 1872) and the pointer
// cards in landscape (1680 x 1264): cards, borders and tips where the
// window's size puts them.
#include "sheet_fixture.h"

namespace velmar_reader::readerui::testing {
namespace {

using SheetSizesTest = SheetTest;

TEST_F(SheetSizesTest, PointerCardsFollowTheirButtons) {
    struct Case {
        int width, height;
        double rotate_x, light_x;
    };
    for (const auto& c : {Case{1404, 1872, 783, 591}, Case{1680, 1264, 1059, 867}}) {
        use_frame(c.width, c.height);
        open("rotate");
        EXPECT_EQ(box("RotateCard"), QRectF(c.rotate_x, 162, 396, 290)) << c.width;
        render();
        EXPECT_GREY(grey(static_cast<int>(c.rotate_x) + 1, 300), 0) << c.width;    // left border
        EXPECT_GREY(grey(static_cast<int>(c.rotate_x) - 2, 300), 255) << c.width;  // the page beside it
        EXPECT_GREY(grey(c.width - 423, 163), 255) << c.width;                     // the tip's apex over the top border
        EXPECT_GREY(grey(c.width - 423 - 30, 163), 0) << c.width;

        open("light");
        EXPECT_EQ(box("LightCard"), QRectF(c.light_x, 162, 803, 852)) << c.width;
        render();
        EXPECT_GREY(grey(static_cast<int>(c.light_x) + 1, 600), 0) << c.width;
        EXPECT_GREY(grey(c.width - 12, 600), 0) << c.width;  // right border, 10 inside the window
        EXPECT_GREY(grey(c.width - 332, 163), 255) << c.width;
        EXPECT_EQ(tap(c.width - 5, 600), (Calls{"panel_dismissed"})) << c.width;
    }
}

TEST_F(SheetSizesTest, TheFontSheetStretchesItsTracksAndSegments) {
    use_frame(1404, 1872);
    open("aa");
    EXPECT_EQ(box("FontCard"), QRectF(0, 159, 1404, 561));
    EXPECT_EQ(part_box("Row:font-size", "TrackLine"), QRectF(483, 352, 770, 1));
    EXPECT_NEAR(box("Justify2").right(), 1404 - 61, 1e-3);
    render();
    EXPECT_GREY(grey(1300, 720), 0);  // the rule across the whole width
    EXPECT_GREY(grey(1252, 352), 0);  // the track's last pixel, at W - 152
    EXPECT_GREY(grey(1254, 352), 255);
    EXPECT_GREY(grey(1315, 351), 0);  // the plus sign's centre
    EXPECT_EQ(tap(1315, 352), (Calls{"panel_nudged font-size 1"}));
    EXPECT_EQ(tap(1252, 445), (Calls{"panel_dragged line-spacing 1252"}));
}

TEST_F(SheetSizesTest, FullWindowSheetsKeepTheirMargin) {
    use_frame(1404, 1872);
    for (const char* panel : {"advanced", "margins"}) {
        open(panel, false);
        render();
        EXPECT_GREY(grey(12, 900), 77) << panel;
        EXPECT_GREY(grey(25, 900), 0) << panel;    // left border
        EXPECT_GREY(grey(1378, 900), 0) << panel;  // right border, 25 in
        EXPECT_GREY(grey(1391, 900), 77) << panel;
        EXPECT_GREY(grey(700, 1846), 0) << panel;  // bottom border
        EXPECT_GREY(grey(700, 1860), 77) << panel;
    }
    open("advanced", false);
    EXPECT_EQ(box("AdvFaceBox"), QRectF(322, 413, 982, 80));
    EXPECT_EQ(part_box("AdvRow:weight", "TrackArea"), QRectF(421, 601, 784, 68));
    EXPECT_EQ(box("AdvApply"), QRectF(1176, 1524, 151, 80));
    EXPECT_EQ(tap(1204, 620), (Calls{"advanced_dragged weight 1204"}));
}

}  // namespace
}  // namespace velmar_reader::readerui::testing
