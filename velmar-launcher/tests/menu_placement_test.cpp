// Where the session's small menus open: under a header button, beside a
// row, and the anchors of the library's rows and tiles.
#include <gtest/gtest.h>

#include <cmath>

#include "velmar_launcher/menu_placement.h"

namespace {

namespace lib = velmar_launcher::library;
using velmar_launcher::MenuPlacement;
using velmar_launcher::place_side_menu;

TEST(MenuPlacement, UnderAHeaderButton) {
    struct Case {
        const char* what;
        bool right;
        float x, pointer, width;
        MenuPlacement want;
    };
    const float nan = std::nanf("");
    const std::vector<Case> cases = {
        {"asked past the band", false, 1000, 1100, 380, {816, 327, 380, 1, 284}},
        {"asked before the band", false, 10, 40, 380, {67, 327, 380, 1, 20}},
        {"right aligned, pointer at 1157", true, 0, 1157, 380, {816, 327, 380, 1, 341}},
        {"a pointer past the corner", false, 300, 900, 380, {300, 327, 380, 1, 360}},
        {"the filter menu", false, 67, 67 + 120, 425, {67, 327, 425, 1, 120}},
        {"an unmeasured button", false, nan, nan, 380, {67, 327, 380, 1, 20}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lib::place_header_menu(c.right, c.x, c.pointer, c.width), c.want) << c.what;
    }
}

TEST(MenuPlacement, BesideARow) {
    // Five rows (473 high) anchored at (1110, 240): no room on the right.
    EXPECT_EQ(place_side_menu(5, 1110, 240, 380), (MenuPlacement{689, 160, 380, 3, 80}));
    // Three rows near the foot keep their top at 1553 - 291.
    EXPECT_EQ(place_side_menu(3, 1110, 1500, 380).y, 1262);
    // Room on the right: the pointer on the left edge.
    EXPECT_EQ(place_side_menu(5, 371, 700, 380), (MenuPlacement{412, 463.5f, 380, 2, 236.5f}));
    // A left menu never starts before the band.
    EXPECT_EQ(place_side_menu(2, 800, 700, 900).x, 67);
}

TEST(MenuPlacement, RowAnchors) {
    EXPECT_EQ(lib::list_row_anchor(0), std::make_pair(1110.0f, 474.5f));
    EXPECT_EQ(lib::list_row_anchor(1), std::make_pair(1110.0f, 716.5f));
    EXPECT_EQ(lib::list_row_anchor(4), std::make_pair(1110.0f, 1444.5f));
    EXPECT_EQ(lib::group_row_anchor(0), std::make_pair(1110.0f, 387.0f));
    EXPECT_EQ(lib::group_row_anchor(9), std::make_pair(1110.0f, 1467.0f));
    EXPECT_EQ(lib::cover_tile_anchor(0), std::make_pair(102.0f, 874.0f));
    EXPECT_EQ(lib::cover_tile_anchor(7), std::make_pair(909.0f, 1449.0f));
}

}  // namespace
