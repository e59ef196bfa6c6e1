// The screen layout on the three panels the game runs on, its refusals in
// order, and the zones derived from it.
#include <gtest/gtest.h>

#include "layout/blockslayout.h"

namespace {

using namespace velmar_blocks::blockslayout;

// Pins the layout to literal pixels, so a change to one margin or gap shows here. The field is 10
// by 20 cells of 55 px: 550 wide, centred at (1264 - 550) / 2 = 357, and 1100 high, from 243 to
// 1343.
TEST(BlocksLayout, PlacesEverythingOnAKoboLibra2InPortrait) {
    const auto l = layout(1264, 1680);
    ASSERT_TRUE(l) << l.error();
    EXPECT_EQ(l->cell, 55);
    EXPECT_EQ(l->field_x, 357);
    EXPECT_EQ(l->field_y, 243);
    EXPECT_EQ(l->hold_label, (Rect{74, 243, 220, 48}));
    // The preview boxes are four cells square, 4 * 55 = 220, and mirror each other: one starts 74
    // px from the left edge, the other ends at 1190, 74 px from the right.
    EXPECT_EQ(l->hold_box, (Rect{74, 291, 220, 220}));
    EXPECT_EQ(l->next_label, (Rect{970, 243, 220, 48}));
    EXPECT_EQ(l->next_box, (Rect{970, 291, 220, 220}));
    EXPECT_EQ(l->score_line, (Rect{52, 551, 265, 72}));
    EXPECT_EQ(l->lines_line, (Rect{52, 623, 265, 72}));
    EXPECT_EQ(l->level_lines, (Rect{52, 695, 265, 144}));
    EXPECT_EQ(l->status, (Rect{947, 551, 265, 216}));
    // Slot first, then touch area. They differ only for the third control: the 1160 px between the
    // 52 px margins split in three gives 386 with 2 left over, and the last touch area takes those
    // to reach 1212. Five controls divide 1160 evenly.
    const std::pair<Rect, Rect> caps[] = {
        {{52, 1363, 386, 130}, {52, 1363, 386, 130}},   {{438, 1363, 386, 130}, {438, 1363, 386, 130}},
        {{824, 1363, 386, 130}, {824, 1363, 388, 130}}, {{52, 1530, 232, 130}, {52, 1530, 232, 130}},
        {{284, 1530, 232, 130}, {284, 1530, 232, 130}}, {{516, 1530, 232, 130}, {516, 1530, 232, 130}},
        {{748, 1530, 232, 130}, {748, 1530, 232, 130}}, {{980, 1530, 232, 130}, {980, 1530, 232, 130}},
    };
    const CapKind kinds[] = {CapKind::Hold, CapKind::Pause, CapKind::NewGame, CapKind::TurnLeft,
                             CapKind::Left, CapKind::Down,  CapKind::Right,   CapKind::TurnRight};
    const char* labels[] = {"Hold", "Pause", "New game", "Turn left", "", "", "", "Turn right"};
    const std::uint32_t glyphs[] = {0, 0, 0, 0, 4, 7, 5, 0};
    for (std::size_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(l->controls[i].slot, caps[i].first);
        EXPECT_EQ(l->controls[i].touch, caps[i].second);
        EXPECT_EQ(l->controls[i].kind, kinds[i]);
        EXPECT_EQ(l->controls[i].label, labels[i]);
        EXPECT_EQ(l->controls[i].glyph, glyphs[i]);
        EXPECT_EQ(l->controls[i].pause, i == 1);
    }
    // The field grown by 20 px on each side. Its bottom, 223 + 1140 = 1363, is where the upper
    // controls begin, so a point cannot belong to both.
    EXPECT_EQ(swipe_zone(*l), (Rect{337, 223, 590, 1140}));
    EXPECT_EQ(two_tone_rect(*l), (Rect{354, 240, 556, 1106}));
    EXPECT_EQ(swipe_length(*l), 110);
    const auto zones = two_tone_zones(*l, velmar_ui::twotone::Quantise::Ordered);
    ASSERT_EQ(zones.rects().size(), 1u);
    EXPECT_EQ(zones.rects()[0], (velmar_ui::fb::Rect{354, 240, 556, 1106}));
    EXPECT_EQ(zones.choice(), velmar_ui::twotone::Quantise::Ordered);
    // The left and top edges are inside the zone, the right and bottom edges outside it.
    EXPECT_TRUE(in_swipe_zone(*l, 337, 223));
    EXPECT_FALSE(in_swipe_zone(*l, 336, 223));
    EXPECT_FALSE(in_swipe_zone(*l, 337 + 590, 500));
    EXPECT_FALSE(in_swipe_zone(*l, 500, 1363));
}

TEST(BlocksLayout, FollowsTheSurfaceOnTheOtherPanels) {
    const struct {
        int w, h, cell, rail, box, upper_y, upper_w, lower_y, lower_w;
    } cases[] = {
        {1680, 1264, 35, 665, 140, 963, 525, 1114, 315},
        {1404, 1872, 65, 377, 260, 1563, 433, 1722, 260},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.w);
        const auto l = layout(c.w, c.h);
        ASSERT_TRUE(l) << l.error();
        EXPECT_EQ(l->cell, c.cell);
        EXPECT_EQ(l->field_x, c.rail);
        EXPECT_EQ(l->hold_box.w, c.box);
        EXPECT_EQ(l->controls[0].slot.y, c.upper_y);
        EXPECT_EQ(l->controls[0].slot.w, c.upper_w);
        EXPECT_EQ(l->controls[3].slot.y, c.lower_y);
        EXPECT_EQ(l->controls[3].slot.w, c.lower_w);
    }
    // An odd difference is cut toward zero: 1265 - 550 = 715 gives 357.
    EXPECT_EQ(layout(1265, 1680)->field_x, 357);
}

TEST(BlocksLayout, RefusesSurfacesThatDoNotFitWithTheirSentence) {
    // The height is judged first, then the cell, then the rails. 563 px are taken off the height
    // and the rest is split into 20 rows: 1042 leaves 479, a 23 px cell, while 1043 leaves 480,
    // just enough for 24.
    const struct {
        int w, h;
        const char* sentence;
    } cases[] = {
        {1264, 563, "a 1264x563 surface leaves 0 px under the title, which is not a field"},
        {1264, 100, "a 1264x100 surface leaves -463 px under the title, which is not a field"},
        {1264, 1042,
         "a 1264x1042 surface gives a 23 px cell, which is under the 24 px a falling block has to be to be seen"},
        {625, 1043, "not enough room beside the field for balanced rails"},
    };
    for (const auto& c : cases) {
        const auto l = layout(c.w, c.h);
        ASSERT_FALSE(l) << c.w << "x" << c.h;
        EXPECT_EQ(l.error(), c.sentence);
    }
    // One pixel more than the refused 625: the rail goes from (625 - 240) / 2 = 192 to 193.
    const auto narrow = layout(626, 1043);
    ASSERT_TRUE(narrow) << narrow.error();
    EXPECT_EQ(narrow->cell, 24);
    // Two cells would be only 48 px here, so the swipe length does not simply shrink with the
    // cell.
    EXPECT_EQ(swipe_length(*narrow), 101);
}

TEST(BlocksLayout, LabelsFollowThePause) {
    EXPECT_EQ(cap_label(CapKind::Pause, false), "Pause");
    EXPECT_EQ(cap_label(CapKind::Pause, true), "Resume");
    EXPECT_EQ(cap_label(CapKind::Left, true), "");
    EXPECT_EQ(printed_name(CapKind::TurnLeft), "TurnLeft");
}

}  // namespace
