// The page layout at the devices' surfaces and its refusals, the swipe area
// and the swipe rule, and the window's rows made from a board.
#include "layout/layout.h"

#include <gtest/gtest.h>

#include "view/rows.h"

namespace velmar_2048 {
namespace {

using tilesboard::Board;
using tilesboard::Direction;

// The three surfaces cover both orientations and both limits on the tile: at 1264x1680 the height
// decides it, at 1404x1872 the width.
TEST(Layout, PortraitAndLandscapeAtTheDevicesSurfaces) {
    auto p = Layout::for_surface(1264, 1680);
    // ASSERT ends the test here on a refusal, before the lines below dereference a result that
    // holds no layout.
    ASSERT_TRUE(p) << p.error();
    EXPECT_FALSE(p->landscape);
    EXPECT_EQ(p->tile, 279);
    // The board is centred: four tiles of 279 make 1116, and (1264 - 1116) / 2 = 74.
    EXPECT_EQ(p->board_x, 74);
    EXPECT_EQ(p->board_y, 335);
    EXPECT_EQ(p->score, (Box{52, 243, 580, 72}));
    EXPECT_EQ(p->best, (Box{632, 243, 580, 72}));
    EXPECT_EQ(p->status, (Box{52, 1474, 1160, 56}));
    ASSERT_EQ(p->caps.size(), 1u);
    EXPECT_EQ(p->caps[0].label, "New game");
    EXPECT_EQ(p->caps[0].drawn, (Box{0, 1550, 1264, 130}));
    EXPECT_EQ(p->caps[0].hit, (Box{0, 1550, 1264, 130}));
    // Swipes may start from y 223 down to the cap's top edge at 1550, over the full width, so also
    // beside the board.
    EXPECT_EQ(p->swipe_area(), (Box{0, 223, 1264, 1550 - 223}));

    auto l = Layout::for_surface(1680, 1264);
    ASSERT_TRUE(l) << l.error();
    EXPECT_TRUE(l->landscape);
    EXPECT_EQ(l->tile, 236);
    EXPECT_EQ(l->board_x, 52);
    EXPECT_EQ(l->board_y, 243);
    EXPECT_EQ(l->score, (Box{1036, 243, 592, 72}));
    EXPECT_EQ(l->best, (Box{1036, 335, 592, 72}));
    EXPECT_EQ(l->status, (Box{52, 4 * 236 + 263, 4 * 236, 56}));
    EXPECT_EQ(l->caps[0].drawn, (Box{1036, 1114, 592, 130}));
    // The target is larger than the drawn cap: it runs on to the surface's right and bottom edges,
    // 1036 + 644 = 1680 and 1114 + 150 = 1264.
    EXPECT_EQ(l->caps[0].hit, (Box{1036, 1114, 644, 150}));
    EXPECT_EQ(l->swipe_area(), (Box{0, 223, 1036, 1264 - 223}));

    auto r = Layout::for_surface(1404, 1872);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->tile, 325);
    // Here the 52-pixel side margins bind: (1404 - 2 * 52) / 4 = 325.
    EXPECT_EQ(r->board_x, (1404 - 1300) / 2);
}

// The square 800x800 gets the same 59 px as 500x800, so equal sides are laid out as portrait;
// 801x420 is landscape.
TEST(Layout, SurfacesTooSmallAreRefusedWithTheirSentence) {
    const struct {
        int w, h;
        const char* sentence;
    } cases[] = {
        {1000, 600, "a 1000x600 surface gives a 70 px tile, which is not a board"},
        {500, 800, "a 500x800 surface gives a 59 px tile, which is not a board"},
        {800, 800, "a 800x800 surface gives a 59 px tile, which is not a board"},
        {801, 420, "a 801x420 surface gives a 25 px tile, which is not a board"},
    };
    for (const auto& c : cases) {
        auto l = Layout::for_surface(c.w, c.h);
        ASSERT_FALSE(l) << c.w << "x" << c.h;
        EXPECT_EQ(l.error(), c.sentence);
    }
}

// The least travel is one tile of this surface, 279 pixels, so the distances below hold for
// 1264x1680 only.
TEST(Layout, SwipesNeedATileAlongAndLessAcrossAndStartInTheArea) {
    auto l = Layout::for_surface(1264, 1680);
    ASSERT_TRUE(l);
    const double x = 600, y = 900;
    EXPECT_EQ(l->swipe(x, y, x + 279, y), Direction::Right);
    EXPECT_EQ(l->swipe(x, y, x + 278, y), std::nullopt);  // one pixel short: a tap
    EXPECT_EQ(l->swipe(x, y, x - 279, y + 100), Direction::Left);
    EXPECT_EQ(l->swipe(x, y, x + 10, y + 400), Direction::Down);
    EXPECT_EQ(l->swipe(x, y, x, y - 300), Direction::Up);
    // Both axes pass 279 here, but neither is longer than the other, so no direction wins.
    EXPECT_EQ(l->swipe(x, y, x + 400, y + 400), std::nullopt);  // a diagonal is always a tap
    EXPECT_EQ(l->swipe(x, y, x - 400, y - 400), std::nullopt);
    EXPECT_TRUE(l->in_swipe_area(0, 223));
    // The far edges are exclusive: x 1263 and y 1549 are the last inside, 1264 and 1550 are out.
    EXPECT_TRUE(l->in_swipe_area(1263, 1549));
    EXPECT_FALSE(l->in_swipe_area(600, 222));   // the header band
    EXPECT_FALSE(l->in_swipe_area(600, 1550));  // the cap's target
    EXPECT_FALSE(l->in_swipe_area(1264, 900));
}

TEST(Rows, CellsCarryTheirBoxTextAndLooks) {
    auto l = Layout::for_surface(1264, 1680);
    ASSERT_TRUE(l);
    Board b;
    // Cells run row by row, so index 4 starts the second row. The values straddle the changes in
    // looks: 64 against 128 for the first flag, 512 against 1024 for the second.
    b.cells = {0, 64, 128, 1024, 512, 2048, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2};
    const auto rows = tile_rows(b, *l);
    ASSERT_EQ(rows.size(), 16u);
    // An empty cell still gets a row, with empty text, so a row's index stays its cell's index.
    EXPECT_EQ(rows[0], (TileRow{279, 279, false, false, "", 74, 335}));
    EXPECT_EQ(rows[1], (TileRow{279, 279, false, false, "64", 74 + 279, 335}));
    EXPECT_EQ(rows[2], (TileRow{279, 279, true, false, "128", 74 + 2 * 279, 335}));
    EXPECT_EQ(rows[3], (TileRow{279, 279, true, true, "1024", 74 + 3 * 279, 335}));
    EXPECT_EQ(rows[4], (TileRow{279, 279, true, false, "512", 74, 335 + 279}));
    EXPECT_EQ(rows[15], (TileRow{279, 279, false, false, "2", 74 + 3 * 279, 335 + 3 * 279}));
    const auto caps = cap_rows(*l, 0);
    ASSERT_EQ(caps.size(), 1u);
    EXPECT_EQ(caps[0], (CapRow{0, "New game", 0, 1550, 1264, 130, 0, 1550, 1264, 130, false, false, true}));
    // The second argument is the pressed cap's index, so 0 above means the first cap and nullopt
    // means none.
    EXPECT_FALSE(cap_rows(*l, std::nullopt)[0].pressed);
}

}  // namespace
}  // namespace velmar_2048
