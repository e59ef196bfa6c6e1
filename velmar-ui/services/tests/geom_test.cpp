/*
 * Checks screen geometry as exact pixel numbers for two full-size windows, `kobo` and `rm`, and
 * for some windows small enough to reach the limits. The expected values are worked out by hand,
 * so a changed margin or row height in the layout shows up here as a changed number. Sliders are
 * tested in both directions, from step to thumb centre and from touch back to step, and the two
 * must agree. The remaining tests cover boxes that have to meet edge to edge, and what happens
 * when an index, a count or a touch is out of range.
 */
#include "velmar_ui/services/geom.h"

#include <gtest/gtest.h>

using velmar_ui::geom::Geom;
using velmar_ui::geom::Rect;

namespace velmar_ui::geom {
// GoogleTest finds this by argument-dependent lookup, so it has to stand in Rect's own namespace.
// A failed comparison then shows the four numbers.
void PrintTo(const Rect& r, std::ostream* os) {
    *os << "Rect(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
}
}  // namespace velmar_ui::geom

namespace {
const Geom kobo{1264, 1680};
const Geom rm{1404, 1872};
}  // namespace

TEST(Geom, ListCapacities) {
    struct Case {
        Geom g;
        std::uint32_t list, annot, search, font, adv_font, note;
    };
    // The 600 x 300 window shows the lower limits: lists, annotations, search results and card
    // lines still get one row, while both font lists drop to 0.
    for (const Case& c : {Case{kobo, 16, 3, 12, 12, 12, 9}, Case{rm, 16, 4, 14, 12, 12, 10},
                          Case{{600, 300}, 1, 1, 1, 0, 0, 1}, Case{{1264, 800}, 5, 1, 3, 6, 3, 2}}) {
        EXPECT_EQ(c.g.list_capacity(), c.list) << c.g.height;
        EXPECT_EQ(c.g.annot_capacity(), c.annot) << c.g.height;
        EXPECT_EQ(c.g.search_capacity(), c.search) << c.g.height;
        EXPECT_EQ(c.g.font_list_capacity(), c.font) << c.g.height;
        EXPECT_EQ(c.g.adv_font_list_capacity(), c.adv_font) << c.g.height;
        EXPECT_EQ(c.g.notecard_lines(), c.note) << c.g.height;
        EXPECT_EQ(c.g.dict_lines(), 9u);
    }
}

// The thumb centre runs from 152 on page 1 to 1110 on the last page, a travel of 958, which is the
// width less 306. Touches beyond either end count as that end.
TEST(Geom, PageSlider) {
    EXPECT_EQ(kobo.page_at(152, 300), 1u);
    EXPECT_EQ(kobo.page_at(1110, 300), 300u);
    EXPECT_EQ(kobo.page_at(5000, 300), 300u);
    EXPECT_EQ(kobo.page_at(0, 300), 1u);
    // With no pages there is no page to answer, hence 0 and not 1.
    EXPECT_EQ(kobo.page_at(600, 0), 0u);
    EXPECT_EQ(kobo.page_at(600, 1), 1u);
    // At width 306 the travel is 0, so the step must be found without dividing by it.
    EXPECT_EQ((Geom{306, 1680}.page_at(200, 50)), 1u);
    EXPECT_EQ(kobo.thumb_cx(1, 300), 152u);
    EXPECT_EQ(kobo.thumb_cx(300, 300), 1110u);
    EXPECT_EQ(kobo.thumb_cx(900, 300), 1110u);
    EXPECT_EQ(rm.thumb_cx(2, 3), 152u + 549u);
    // The page under a thumb is the thumb's page, for every page.
    for (std::uint32_t p = 1; p <= 300; ++p) EXPECT_EQ(kobo.page_at(kobo.thumb_cx(p, 300), 300), p);
    // The fill starts at 130, which is 22 left of the first thumb centre, and its width is the
    // distance the thumb has travelled: 0 on page 1 and 958 on the last.
    EXPECT_EQ(kobo.slider_fill(1, 300), (Rect{130, 1510, 0, 5}));
    EXPECT_EQ(kobo.slider_fill(300, 300), (Rect{130, 1510, 958, 5}));
    EXPECT_EQ(kobo.progress_fill(50), (Rect{0, 1661, 632, 5}));
    // 1% of 1264 is 12.64, which comes out as 13. Percentages over 100 stop at the full width.
    EXPECT_EQ(kobo.progress_fill(1), (Rect{0, 1661, 13, 5}));
    EXPECT_EQ(kobo.progress_fill(250), (Rect{0, 1661, 1264, 5}));
}

TEST(Geom, SheetSliders) {
    EXPECT_EQ(kobo.aa_thumb_cx(0, 5), 483u);
    EXPECT_EQ(kobo.aa_thumb_cx(4, 5), 1112u);
    EXPECT_EQ(kobo.aa_thumb_cx(3, 1), 483u);
    EXPECT_EQ(kobo.aa_step_at(1112, 5), 4u);
    EXPECT_EQ(kobo.aa_step_at(100, 5), 0u);
    EXPECT_EQ(kobo.aa_step_at(1250, 5), 4u);
    EXPECT_EQ(kobo.aa_step_at(800, 1), 0u);
    // The travel here is the width less 635, so this window has none left and the answer is the
    // first step.
    EXPECT_EQ((Geom{635, 1680}.aa_step_at(800, 5)), 0u);
    for (std::uint32_t s = 0; s < 24; ++s) EXPECT_EQ(rm.aa_step_at(rm.aa_thumb_cx(s, 24), 24), s);
    // The thumb travels 629, from 483 to 1112, but the fill is 22 shorter, so it ends at 1090.
    EXPECT_EQ(kobo.aa_fill(0, 4, 5), (Rect{483, 350, 607, 5}));
    // Row 7 gets the y of the last slider row, 535, instead of a place further down the sheet.
    EXPECT_EQ(kobo.aa_fill(7, 0, 5), (Rect{483, 535, 0, 5}));
    EXPECT_EQ(kobo.aa_fill(1, 2, 1), (Rect{483, 443, 0, 5}));

    EXPECT_EQ(kobo.adv_thumb_cx(0, 9), 421u);
    EXPECT_EQ(kobo.adv_thumb_cx(8, 9), 1064u);
    EXPECT_EQ(kobo.adv_step_at(420, 9), 0u);
    EXPECT_EQ(kobo.adv_step_at(1064, 9), 8u);
    for (std::uint32_t s = 0; s < 9; ++s) EXPECT_EQ(kobo.adv_step_at(kobo.adv_thumb_cx(s, 9), 9), s);
    EXPECT_EQ(kobo.adv_fill(false, 8, 9), (Rect{421, 542, 621, 5}));
    EXPECT_EQ(kobo.adv_fill(true, 0, 9), (Rect{421, 633, 0, 5}));
}

TEST(Geom, AdvancedSheetFrame) {
    // B = min(1680 - 156, 1524) = 1524, P = 758.
    EXPECT_EQ(kobo.adv_panes(), (Rect{100, 696, 1064, 758}));
    // The panes tile the frame inside a border of 2: the left one ends at 102 + 529 = 631, the
    // divider takes 2, and the right one runs from 633 to 1162, where the frame's right border
    // begins.
    EXPECT_EQ(kobo.adv_pane(false), (Rect{102, 744, 529, 708}));
    EXPECT_EQ(kobo.adv_pane(true), (Rect{633, 744, 529, 708}));
    EXPECT_EQ(kobo.adv_divider(), (Rect{631, 696, 2, 758}));
    EXPECT_EQ(kobo.adv_button(true), (Rect{1036, 1524, 151, 80}));
    EXPECT_EQ(kobo.adv_button(false), (Rect{864, 1524, 162, 80}));
    EXPECT_EQ(rm.adv_pane(true), (Rect{703, 744, 599, 708}));
    // A short window has no preview area at all.
    EXPECT_EQ((Geom{1264, 900}.adv_panes().height), 0u);
}

TEST(Geom, SettingsPages) {
    EXPECT_EQ(kobo.set_row(0, 0), (Rect{100, 319, 1055, 101}));
    // Page 0 ends with row 6, so row 9 gets that row's place.
    EXPECT_EQ(kobo.set_row(0, 9), (Rect{100, 1105, 1055, 101}));
    EXPECT_EQ(kobo.set_row(1, 0), (Rect{157, 464, 942, 200}));
    EXPECT_EQ(rm.set_row(1, 0), (Rect{174, 464, 1047, 200}));
    // R1 = clamp(950 / 3, 64, 100) = 100.
    EXPECT_EQ(kobo.set_row(1, 3), (Rect{100, 880, 1055, 100}));
    EXPECT_EQ(kobo.set_row(1, 4), (Rect{136, 1443, 984, 90}));
    EXPECT_EQ(kobo.set_row(2, 0), (Rect{100, 319, 1055, 101}));
    EXPECT_EQ(kobo.set_row(5, 2), (Rect{100, 521, 1055, 101}));

    EXPECT_EQ(kobo.set_row_rule(0, 1), (Rect{100, 521, 1055, 1}));
    // No rule follows row 2, because the band at 753 comes next and row 3 starts under it at 800.
    // Row 6 is the page's last and has none either.
    EXPECT_EQ(kobo.set_row_rule(0, 2), std::nullopt);
    EXPECT_EQ(kobo.set_row_rule(0, 5), (Rect{100, 1104, 1055, 1}));
    EXPECT_EQ(kobo.set_row_rule(0, 6), std::nullopt);
    EXPECT_EQ(kobo.set_row_rule(1, 2), (Rect{100, 879, 1055, 1}));
    EXPECT_EQ(kobo.set_row_rule(1, 3), std::nullopt);
    EXPECT_EQ(kobo.set_row_rule(3, 0), (Rect{100, 419, 1055, 1}));

    EXPECT_EQ(kobo.set_label_cap_top(1, 0), 502u);
    EXPECT_EQ(kobo.set_label_cap_top(0, 3), 838u);
    EXPECT_EQ(kobo.set_band(0, 1), (Rect{100, 753, 1055, 47}));
    EXPECT_EQ(kobo.set_band(1, 1), (Rect{100, 980, 1055, 47}));
    EXPECT_EQ(kobo.set_band(4, 1), (Rect{100, 272, 1055, 47}));

    // The menu starts 15 below its row's top (1105 + 15) and is 91 an item plus 19 high: 5 * 91 +
    // 19 = 474.
    EXPECT_EQ(kobo.set_menu(0, 6, 5), (Rect{716, 1120, 511, 474}));
    EXPECT_EQ(kobo.set_menu(0, 0, 2), (Rect{716, 334, 511, 201}));
    // Too many items for the window: never above y = 26.
    EXPECT_EQ(kobo.set_menu(2, 10, 30).y, 26u);
}

TEST(Geom, NoteCard) {
    // Nine lines fit on the Kobo: C = 140 + 405 = 545, Y0 = 1680 - 576.
    EXPECT_EQ(kobo.notecard(12), (Rect{31, 1104, 1202, 545}));
    // No lines still makes a card of one: 140 + 45 = 185. The card's bottom stays at 1649, so a
    // shorter card starts lower.
    EXPECT_EQ(kobo.notecard(0), (Rect{31, 1464, 1202, 185}));
    EXPECT_EQ(kobo.notecard_body(2), (Rect{105, 1443, 1054, 90}));
    EXPECT_EQ(kobo.notecard_foot(2), (Rect{31, 1558, 1202, 91}));
    EXPECT_EQ(kobo.notecard_rule(2), (Rect{31, 1557, 1202, 1}));
    EXPECT_EQ(kobo.notecard_track(2), (Rect{1185, 1443, 2, 90}));
    EXPECT_EQ(kobo.notecard_scroll(9, 1, 3), (Rect{1179, 1128 + 135, 13, 135}));
    // The bar is a third of the 405 track, and position 7 of 3 stops at the last third. Zero
    // parts, in the next check, fill the whole track.
    EXPECT_EQ(kobo.notecard_scroll(9, 7, 3), (Rect{1179, 1128 + 270, 13, 135}));
    EXPECT_EQ(kobo.notecard_scroll(9, 0, 0), (Rect{1179, 1128, 13, 405}));
    EXPECT_EQ(kobo.notecard_column(), (Rect{105, 1464, 1054, 185}));
}

TEST(Geom, OtherBoxes) {
    EXPECT_EQ(kobo.body(), (Rect{96, 256, 1076, 1209}));
    EXPECT_EQ(kobo.tab(0), (Rect{72, 147, 300, 72}));
    EXPECT_EQ(kobo.tab(1), (Rect{394, 147, 216, 72}));
    EXPECT_EQ(kobo.scroll_track(), (Rect{1167, 331, 2, 1187}));
    EXPECT_EQ(rm.scroll_track(), (Rect{1307, 331, 2, 1187}));
    EXPECT_EQ(kobo.chevron(true), (Rect{1154, 264, 26, 13}));
    EXPECT_EQ(kobo.chevron(false), (Rect{1154, 1572, 26, 13}));

    const Rect sel{500, 150, 200, 40};
    // Above the selection is tried first. The box needs 191 + 87 = 278 there and only 150 is free,
    // so it goes 87 below the selection instead.
    Rect box = kobo.popup_box(2, 100, 20, sel);
    EXPECT_EQ(box, (Rect{10, 150 + 40 + 87, 247, 191}));
    box = kobo.popup_box(2, 400, 1250, Rect{0, 900, 10, 10});
    EXPECT_EQ(box, (Rect{854, 900 - 278, 400, 191}));
    EXPECT_EQ(kobo.popup_notch_x(box, 0), 878u);
    // The notch keeps 24 from either side of the box: 854 + 24 = 878 and 1254 - 24 = 1230.
    EXPECT_EQ(kobo.popup_notch_x(box, 5000), 1230u);
    EXPECT_EQ(kobo.popup_notch_x(box, 1000), 1000u);
    // A window narrower than the pop-up: the left end of the range.
    EXPECT_EQ((Geom{200, 800}.popup_box(1, 100, 100, sel).x), 10u);

    const Rect dialog{300, 600, 664, 300};
    EXPECT_EQ(kobo.ask_stem(dialog, 0), (Rect{300, 900, 358, 34}));
    EXPECT_EQ(kobo.ask_stem(dialog, 2000), (Rect{606, 900, 358, 34}));
    // The stem is 358 wide and centred on the touch, 700 - 179 = 521, but held within the dialog,
    // from 300 to 964 - 358 = 606. A dialog narrower than the stem gets its own left edge.
    EXPECT_EQ(kobo.ask_stem(dialog, 700), (Rect{521, 900, 358, 34}));
    EXPECT_EQ(kobo.ask_stem(Rect{300, 600, 200, 100}, 700).x, 300u);
}
