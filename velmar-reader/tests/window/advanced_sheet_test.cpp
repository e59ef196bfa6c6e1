// The advanced text sheet: where it exists, its card at the start size,
// what each tap and track drag raises, the knobs and the buttons' height
// from the window, the Before/After panes stretched without smoothing, and
// its colours.
#include <QImage>

#include "sheet_fixture.h"
#include "window/appearance.h"

namespace velmar_reader::readerui::testing {
namespace {

using AdvancedSheetTest = SheetTest;

// The panel name is matched exactly, so "Advanced" with a capital opens no card. "advfacelist"
// counts as the same sheet, and the card shows for "advanced" with the bars on or off.
TEST_F(AdvancedSheetTest, ExistsForItsWordsWhateverTheChrome) {
    for (const auto& [bars, panel, shown] : {std::tuple{false, "advanced", true},
                                             {true, "advanced", true},
                                             {false, "advfacelist", true},
                                             {true, "aa", false},
                                             {true, "Advanced", false}}) {
        open(panel, bars);
        EXPECT_EQ(item("AdvCard") != nullptr, shown) << bars << " '" << panel << "'";
    }
}

TEST_F(AdvancedSheetTest, CardAndControlsAtTheStartSize) {
    open("advanced", false);
    EXPECT_EQ(box("AdvCard"), QRectF(25, 25, 1214, 1630));
    EXPECT_EQ(box("AdvCloseBox"), QRectF(1132, 31, 100, 100));
    EXPECT_EQ(box("AdvFaceBox"), QRectF(322, 413, 842, 80));
    EXPECT_EQ(box("AdvFaceChevron"), QRectF(322 + 770, 439, 40, 40));
    EXPECT_EQ(box("AdvPreview"), QRectF(100, 696, 1064, 758));
    EXPECT_EQ(box("AdvRevert"), QRectF(864, 1524, 162, 80));
    EXPECT_EQ(box("AdvApply"), QRectF(1036, 1524, 151, 80));
    // QRectF::right() is left plus width, so this is 1036 + 151 = 1187, which leaves 77 to the
    // right edge of a window 1264 wide.
    EXPECT_EQ(box("AdvApply").right(), 1264 - 77);
    // The weight row repeats the font-size row 91 lower, so its track line sits at 544 + 91 = 635.
    // The taps and drags in the tests below aim at that y.
    for (const auto& [row, dy] : {std::pair{"AdvRow:font-size", 0}, {"AdvRow:weight", 91}}) {
        EXPECT_EQ(part_box(row, "TrackLine"), QRectF(421, 544 + dy, 644, 1)) << row;
        EXPECT_EQ(part_box(row, "TrackArea"), QRectF(421, 510 + dy, 644, 68)) << row;
        EXPECT_EQ(part_box(row, "MinusArea"), QRectF(304, 500 + dy, 92, 88)) << row;
        EXPECT_EQ(part_box(row, "PlusArea"), QRectF(1081, 500 + dy, 92, 88)) << row;
        EXPECT_EQ(part_box(row, "MinusBar").center(), QPointF(350, 543 + dy)) << row;
        // Until a thumb position is published the knob is centred on the left end of the track.
        EXPECT_EQ(part_box(row, "KnobRing").center(), QPointF(421, 544 + dy)) << row;
    }
    // Published knobs, fills and the buttons' height move the parts.
    {
        // The inner block destroys the batch before any box is read below.
        auto batch = w().batch();
        w().set_adv_size_thumb(673);
        w().set_adv_size_fill(230);
        w().set_adv_weight_thumb(743);
        w().set_adv_button_y(1400);
    }
    // The thumb is a window x, not an offset along the track, while the fill is a width counted
    // from the track's start at 421. The two are set apart: here the knob sits at 673 and the fill
    // ends at 421 + 230 = 651.
    EXPECT_EQ(part_box("AdvRow:font-size", "KnobRing").center(), QPointF(673, 544));
    EXPECT_EQ(part_box("AdvRow:font-size", "TrackFill"), QRectF(421, 542, 230, 5));
    EXPECT_EQ(part_box("AdvRow:weight", "KnobInner").center(), QPointF(743, 635));
    EXPECT_EQ(box("AdvRevert").top(), 1400);
    EXPECT_EQ(box("AdvApply").top(), 1400);
}

TEST_F(AdvancedSheetTest, EachTapRaisesItsCallbackAndNothingElseLeaks) {
    open("advanced", false);
    struct Case {
        double x, y;
        Calls calls;
    };
    // Most of the points that raise a callback are the centres of the boxes checked above. The
    // minus area, for instance, runs from 304 for 92, which puts its centre at x 350. An empty
    // list means the tap must raise nothing.
    const std::vector<Case> cases = {
        {10, 800, {}},  // the grey margin
        {1250, 20, {}},
        {600, 150, {}},    // the title
        {200, 450, {}},    // "Font Face:"
        {600, 1000, {}},   // the preview
        {1200, 1500, {}},  // empty card
        {1182, 81, {"advanced_closed"}},
        {700, 453, {"advanced_face_list_toggled"}},
        {1110, 459, {"advanced_face_list_toggled"}},  // the chevron is part of the box
        {350, 544, {"advanced_nudged font-size -1"}},
        {1127, 544, {"advanced_nudged font-size 1"}},
        {350, 635, {"advanced_nudged weight -1"}},
        {1127, 635, {"advanced_nudged weight 1"}},
        {945, 1564, {"advanced_reverted"}},
        {1110, 1564, {"advanced_applied"}},
    };
    // The whole list is compared, so a tap that raised its own callback and a second one would
    // fail too.
    for (const auto& c : cases) EXPECT_EQ(tap(c.x, c.y), c.calls) << c.x << "," << c.y;
    // A plus held and lifted outside its area raises nothing.
    calls.clear();
    // The weight row's plus area spans y 591 to 679, so the press at 635 is inside it and the lift
    // at 800 is below it.
    press(1127, 635);
    release(1127, 800);
    EXPECT_TRUE(calls.empty());
}

TEST_F(AdvancedSheetTest, TracksReportTheWindowXUnclamped) {
    open("advanced", false);
    EXPECT_EQ(tap(421, 544), (Calls{"advanced_dragged font-size 421"}));
    // The track area ends at 421 + 644 = 1065, so this is just inside its right end. The half
    // pixel has to survive into the callback.
    EXPECT_EQ(tap(1064.5, 544), (Calls{"advanced_dragged font-size 1064.5"}));
    host().process();
    calls.clear();
    // A press alone reports nothing, so x 900 never appears in the expected calls. The first
    // report comes with the first move.
    press(900, 635);
    EXPECT_TRUE(calls.empty());
    move(1000, 635);
    // This point is past the track area on both axes (right edge 1065, bottom 669), and so is the
    // release. The drag must keep reporting x as it is, without stopping at the track's end.
    move(1200, 700);
    release(1250, 900);
    EXPECT_EQ(calls,
              (Calls{"advanced_dragged weight 1000", "advanced_dragged weight 1200", "advanced_dragged weight 1250"}));
}

// A 2 x 2 picture: black and white on the diagonal.
QImage checker(bool black_first) {
    // A QImage made from a size and a format has undefined pixels, so all four are written below.
    QImage picture(2, 2, QImage::Format_RGB32);
    const QRgb a = black_first ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
    const QRgb b = black_first ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
    picture.setPixel(0, 0, a);
    picture.setPixel(1, 1, a);
    picture.setPixel(1, 0, b);
    picture.setPixel(0, 1, b);
    return picture;
}

TEST_F(AdvancedSheetTest, BeforeAndAfterAreStretchedWithoutSmoothing) {
    open("advanced", false);
    {
        auto batch = w().batch();
        // The two pictures are opposites, so panes that were exchanged would show the wrong level
        // at each corner.
        w().set_before_image(checker(true));
        w().set_after_image(checker(false));
        // The divider's x counts from the preview's left edge at 100, so 530 puts it at window x
        // 630.
        w().set_adv_divider_x(530);
        w().set_adv_pane_height(758);
    }
    // The Before pane: window x 102 to 630 (528 wide), y 744 to 1452.
    EXPECT_EQ(box("AdvBeforeImage"), QRectF(102, 744, 528, 708));
    // The divider is 2 wide, so After starts at 632 and stops at 1162, 2 short of the preview's
    // right edge at 1164. Both images are 50 shorter than the pane: 48 above them and 2 below, 758
    // - 50 = 708.
    EXPECT_EQ(box("AdvAfterImage"), QRectF(632, 744, 530, 708));
    EXPECT_EQ(box("AdvDivider"), QRectF(630, 696, 2, 758));
    EXPECT_EQ(box("AdvAfterLabel").left(), 632);
    render();
    // Each source pixel is a block of one colour: no grey at the seams.
    for (const auto& [x, y, level] : {std::tuple{110, 760, 0},
                                      {365, 1097, 0},
                                      {367, 1097, 255},
                                      {365, 1099, 255},
                                      {620, 1440, 0},
                                      {640, 760, 255},
                                      {896, 760, 255},
                                      {898, 760, 0},
                                      {1150, 1440, 255},
                                      {631, 1000, 0}}) {
        // The seams lie at x 366 and y 1098 in Before (102 + 264 and 744 + 354) and at x 897 in
        // After (632 + 265). The probes one pixel to either side are where smoothing would first
        // show a grey. The last probe, x 631, is on the divider.
        EXPECT_EQ(grey(x, y), level) << x << "," << y;
    }
}

TEST_F(AdvancedSheetTest, DividerAndPaneHeightAtTheirEdges) {
    open("advanced", false);
    w().set_before_image(checker(true));
    w().set_after_image(checker(true));
    // The Before image is the divider's x less 2 wide, as 530 gave 528, so 2 leaves it nothing.
    w().set_adv_divider_x(2);
    EXPECT_FALSE(item("AdvBeforeImage")->isVisible());  // no width left
    EXPECT_EQ(box("AdvAfterLabel").left(), 104);
    // After would now start at 100 + 1060 + 2 = 1162, which is also where it ends.
    w().set_adv_divider_x(1060);
    EXPECT_FALSE(item("AdvAfterImage")->isVisible());
    // With the divider back in the middle both images have width again, so only the pane's height
    // can hide them next.
    w().set_adv_divider_x(530);
    // The images need 50 of the pane's height for themselves to begin, so 40 leaves none. The
    // divider still takes the full 40.
    w().set_adv_pane_height(40);
    EXPECT_FALSE(item("AdvBeforeImage")->isVisible());
    EXPECT_FALSE(item("AdvAfterImage")->isVisible());
    EXPECT_EQ(box("AdvDivider").height(), 40);
}

TEST_F(AdvancedSheetTest, DarkSwapsTheCardButNotTheBackdrop) {
    open("advanced", false);
    render();
    EXPECT_GREY(grey(10, 800), 77);
    EXPECT_GREY(grey(25, 800), 0);      // the card's border
    EXPECT_GREY(grey(600, 1300), 255);  // paper
    EXPECT_GREY(grey(1040, 1530), 0);   // Apply's fill
    // The probe is 4 pixels inside the button's corner at (864, 1524), past the border that the
    // next line reads at x 864.
    EXPECT_GREY(grey(868, 1528), 255);  // Revert's fill
    EXPECT_GREY(grey(864, 1528), 0);    // its border
    // The same points are read again after the switch. Each one on the card must flip, while the
    // margin outside it keeps its 77.
    w().appearance()->set_dark_mode(true);
    render();
    EXPECT_GREY(grey(10, 800), 77);
    EXPECT_GREY(grey(25, 800), 255);
    EXPECT_GREY(grey(600, 1300), 0);
    EXPECT_GREY(grey(1040, 1530), 255);
    EXPECT_GREY(grey(868, 1528), 0);    // Revert's fill: paper, now black
    EXPECT_GREY(grey(864, 1528), 255);  // its border
}

}  // namespace
}  // namespace velmar_reader::readerui::testing
