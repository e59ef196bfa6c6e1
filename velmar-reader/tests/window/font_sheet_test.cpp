// The font sheet: where it exists, its band and rows at the start size,
// knobs and fills from the window, what each tap and track drag raises,
// the justification segments by value, and its colours.
#include "sheet_fixture.h"
#include "window/appearance.h"

namespace velmar_reader::readerui::testing {
namespace {

using FontSheetTest = SheetTest;

// The sheet needs both the chrome and one of its two words. "facelist" counts because the face
// list lies over this sheet, and the "AA" case shows that the match is case-sensitive.
TEST_F(FontSheetTest, ExistsWithTheChromeForItsTwoWords) {
    for (const auto& [bars, panel, shown] : {std::tuple{true, "aa", true},
                                             {true, "facelist", true},
                                             {false, "aa", false},
                                             {true, "AA", false},
                                             {true, "advanced", false}}) {
        open(panel, bars);
        // A null item means the card is not in the scene at all, which is stricter than being
        // hidden.
        EXPECT_EQ(item("FontCard") != nullptr, shown) << bars << " '" << panel << "'";
    }
}

TEST_F(FontSheetTest, BandRowsAndSegmentsAtTheStartSize) {
    open("aa");
    // The band ends at 159 + 561 = 720, the row where the rule starts, so the two meet without a
    // gap or an overlap.
    EXPECT_EQ(box("FontCard"), QRectF(0, 159, 1264, 561));
    EXPECT_EQ(box("FontRule"), QRectF(0, 720, 1264, 1));
    EXPECT_EQ(box("FaceButton"), QRectF(271, 219, 472, 80));
    EXPECT_EQ(box("AdvancedLink"), QRectF(773, 215, 202, 88));
    EXPECT_EQ(box("MarginsLink"), QRectF(85, 477, 280, 88));
    EXPECT_EQ(part_box("FaceButton", "FaceChevron"), QRectF(683, 245, 40, 40));
    // The rows step by 93 and then 92, so their offsets are listed rather than multiplied out.
    for (const auto& [row, dy] : {std::pair{"Row:font-size", 0}, {"Row:line-spacing", 93}, {"Row:margins", 185}}) {
        EXPECT_EQ(part_box(row, "TrackLine"), QRectF(483, 352 + dy, 630, 1)) << row;
        EXPECT_EQ(part_box(row, "TrackArea"), QRectF(483, 318 + dy, 630, 68)) << row;
        EXPECT_EQ(part_box(row, "MinusArea"), QRectF(374, 308 + dy, 92, 88)) << row;
        EXPECT_EQ(part_box(row, "PlusArea"), QRectF(1129, 308 + dy, 92, 88)) << row;
        EXPECT_EQ(part_box(row, "MinusBar").center(), QPointF(420, 351 + dy)) << row;
        EXPECT_EQ(part_box(row, "PlusUpright").center(), QPointF(1175, 351.5 + dy)) << row;
        // At start every knob sits on the track's start with no fill.
        EXPECT_EQ(part_box(row, "KnobRing").center(), QPointF(483, 352 + dy)) << row;
        // The fill item exists even when there is nothing to fill; it is only hidden. part() is
        // dereferenced here, so a missing item would crash the test instead of failing it.
        EXPECT_FALSE(part(row, "TrackFill")->isVisible()) << row;
    }
    for (int i = 0; i < 3; ++i) {
        // Each segment is 269 wide and they step by 271, which leaves a 2-wide gap: 392 to 661,
        // 663 to 932, 934 to 1203.
        EXPECT_EQ(box("Justify" + std::to_string(i)), QRectF(392 + 271 * i, 589, 269, 82)) << i;
    }
    // The 38 x 30 mark is centred in its 269 x 82 segment: (269 - 38) / 2 = 115.5 across, and 589
    // + 26 = 615 down.
    EXPECT_EQ(box("JustifyMark1"), QRectF(663 + 115.5, 615, 38, 30));
    EXPECT_NEAR(box("JustifyOff").center().y(), 630, 0.51);

    // The tracks, plus buttons and segments follow the window's width.
    w().set_surface_width(1680);
    // The window grew by 1680 - 1264 = 416, and the track takes all of it: 630 + 416 = 1046. The
    // plus area moves by the same amount, 1129 to 1545.
    EXPECT_EQ(part_box("Row:margins", "TrackLine").width(), 1046);
    EXPECT_EQ(part_box("Row:margins", "PlusArea").left(), 1545);
    // The right margin stays 61, as at the start size (1264 - 1203). Three segments sharing the
    // wider row need not have whole widths, hence the tolerance.
    EXPECT_NEAR(box("Justify2").right(), 1680 - 61, 1e-3);
}

// Thumb and fill are separate values that the sheet draws as given, without deriving one from the
// other. A thumb is the knob's centre in window x, while a fill is a width from the track's start.
TEST_F(FontSheetTest, KnobsAndFillsAreTheWindows) {
    open("aa");
    {
        // The braces end the batch before any box is read.
        auto batch = w().batch();
        w().set_size_thumb(729);
        w().set_size_fill(224);
        w().set_margin_thumb(1112);
        w().set_margin_fill(607);
    }
    // The 48-wide ring is centred on the thumb: 729 - 24 = 705. The fill ends at 483 + 224 = 707,
    // just under the ring's left edge, so no bare track shows between them.
    EXPECT_EQ(part_box("Row:font-size", "KnobRing"), QRectF(705, 328, 48, 48));
    EXPECT_EQ(part_box("Row:font-size", "KnobInner"), QRectF(714, 337, 30, 30));
    EXPECT_EQ(part_box("Row:font-size", "TrackFill"), QRectF(483, 350, 224, 5));
    EXPECT_EQ(part_box("Row:margins", "KnobRing").center().x(), 1112);
    EXPECT_EQ(part_box("Row:line-spacing", "KnobRing").center().x(), 483);
}

TEST_F(FontSheetTest, EachTapRaisesItsCallback) {
    open("aa");
    struct Case {
        double x, y;
        Calls calls;
    };
    // The points near edges pin the touch areas: 380 and 1215 are 6 inside the outer ends of the
    // minus and plus areas, and 662 falls between segments ending at 661 and starting at 663.
    // Empty calls matter too, since a touch on bare band must not dismiss the sheet.
    const std::vector<Case> cases = {
        {600, 100, {"panel_dismissed"}},  // above the band
        {600, 720, {"panel_dismissed"}},  // the rule under it
        {600, 1300, {"panel_dismissed"}},
        {1200, 240, {}},                       // empty band
        {150, 254, {}},                        // "Font Face:"
        {150, 345, {}},                        // "Font Size:"
        {150, 620, {}},                        // "Justification:"
        {150, 521, {"margins_sheet_opened"}},  // "Margins:"
        {500, 259, {"face_list_toggled"}},
        {720, 265, {"face_list_toggled"}},  // the chevron is part of the button
        {870, 259, {"advanced_opened"}},
        {420, 352, {"panel_nudged font-size -1"}},
        {1175, 352, {"panel_nudged font-size 1"}},
        {420, 445, {"panel_nudged line-spacing -1"}},
        {1175, 445, {"panel_nudged line-spacing 1"}},
        {380, 537, {"panel_nudged margins -1"}},
        {1215, 537, {"panel_nudged margins 1"}},
        {500, 630, {"justify_chosen 0"}},
        {800, 630, {"justify_chosen 1"}},
        {1100, 630, {"justify_chosen 2"}},
        {662, 630, {}},  // the gap between two segments
    };
    // All cases run on one open sheet, so a tap that raises panel_dismissed must not remove the
    // sheet by itself; the later cases still need it.
    for (const auto& c : cases) EXPECT_EQ(tap(c.x, c.y), c.calls) << c.x << "," << c.y;
}

// The sheet passes on the raw window x, even beyond the track's 483 to 1113, so range handling is
// left to whoever receives the callback.
TEST_F(FontSheetTest, TracksReportTheWindowXOnMovesAndTheLiftUnclamped) {
    open("aa");
    EXPECT_EQ(tap(600, 352), (Calls{"panel_dragged font-size 600"}));  // one call, at the lift
    EXPECT_EQ(tap(483, 540), (Calls{"panel_dragged margins 483"}));

    // Pending events are handled before the list is cleared, so that nothing left from the taps
    // above counts towards the drag.
    host().process();
    calls.clear();
    press(700, 445);
    EXPECT_TRUE(calls.empty());  // a press alone says nothing
    move(650, 445);
    move(300, 500);   // past the start, off the row
    move(1250, 445);  // past the end
    release(200, 700);
    // Three moves and the lift give four calls. The drag stays with line-spacing although the
    // finger leaves that row and lifts at y 700, below every track.
    EXPECT_EQ(calls, (Calls{"panel_dragged line-spacing 650", "panel_dragged line-spacing 300",
                            "panel_dragged line-spacing 1250", "panel_dragged line-spacing 200"}));
}

// Values outside 0 to 2 select no segment; they do not fall back to the first one.
TEST_F(FontSheetTest, TheJustifyValueSelectsOneSegment) {
    open("aa");
    const int selected = 38, unselected = 217;
    for (const auto& [value, expected] : {std::pair{0, std::array{1, 0, 0}},
                                          {1, std::array{0, 1, 0}},
                                          {2, std::array{0, 0, 1}},
                                          {3, std::array{0, 0, 0}},
                                          {-1, std::array{0, 0, 0}}}) {
        w().set_justify(value);
        render();
        for (int i = 0; i < 3; ++i) {
            // The sample lies 4 right of and 5 below the segment's corner, clear of the centred
            // mark or label.
            EXPECT_GREY(grey(396 + 271 * i, 594), expected[i] ? selected : unselected) << value << " " << i;
        }
        const QColor ink(0, 0, 0), paper(255, 255, 255);
        EXPECT_EQ(item("JustifyMark1")->property("ink").value<QColor>(), expected[1] ? paper : ink) << value;
        EXPECT_EQ(item("JustifyOff")->property("color").value<QColor>(), expected[0] ? paper : ink) << value;
    }
    // The marks: ragged bars 2, 4 and 5 shortened; full all 38.
    EXPECT_EQ(part_box("JustifyMark1", "AlignBar4").width(), 29);
    EXPECT_EQ(part_box("JustifyMark1", "AlignBar5").width(), 33);
    EXPECT_EQ(part_box("JustifyMark2", "AlignBar4").width(), 38);
    // The loop above ended on -1, so no segment is selected at this point.
    EXPECT_EQ(tap(500, 630), (Calls{"justify_chosen 0"}));  // the segment not selected
    w().set_justify(0);
    // Tapping the selected segment raises the same call again; it neither toggles off nor stays
    // silent.
    EXPECT_EQ(tap(500, 630), (Calls{"justify_chosen 0"}));  // and again when it is
}

TEST_F(FontSheetTest, TheFaceNameIsCutWithAnEllipsis) {
    open("aa");
    w().set_face_name(QStringLiteral("A Face With A Name Far Too Long For Its Button"));
    EXPECT_TRUE(item("FaceName")->property("truncated").toBool());
    EXPECT_EQ(box("FaceName").width(), 360);
    w().set_face_name(QStringLiteral("Noto Serif"));
    EXPECT_FALSE(item("FaceName")->property("truncated").toBool());
}

TEST_F(FontSheetTest, DarkSwapsInkAndPaperButNotTheSegmentFills) {
    open("aa");
    // With the knob at 729 its ring starts at 705, so the sample at x 700 hits the track and not
    // the knob. At y 335 the sample falls between the ring's top, 328, and the inner disc's, 337.
    w().set_size_thumb(729);
    render();
    EXPECT_GREY(grey(1200, 300), 255);  // paper
    EXPECT_GREY(grey(600, 720), 0);     // the rule
    EXPECT_GREY(grey(729, 335), 255);   // inside the knob's outer ring
    EXPECT_GREY(grey(700, 352), 0);     // the track
    w().appearance()->set_dark_mode(true);
    render();
    EXPECT_GREY(grey(1200, 300), 0);
    EXPECT_GREY(grey(600, 720), 255);
    EXPECT_GREY(grey(729, 335), 0);
    EXPECT_GREY(grey(700, 352), 255);
    EXPECT_GREY(grey(396, 594), 38);  // "Off" selected, still grey 38
    EXPECT_GREY(grey(667, 594), 217);
    // A selected segment's label is drawn in paper and an unselected mark in ink. The fills stay
    // as they were but those two swap, so the label turns black and the mark white.
    EXPECT_EQ(item("JustifyOff")->property("color").value<QColor>(), QColor(0, 0, 0));
    EXPECT_EQ(item("JustifyMark1")->property("ink").value<QColor>(), QColor(255, 255, 255));
}

}  // namespace
}  // namespace velmar_reader::readerui::testing
