/*
 * Checks layout(), which places the grid, the status line and fourteen keys on a surface of a
 * given size, or refuses with a sentence. A key has a drawn rectangle and a touch rectangle, and
 * at the edges the touch one reaches further, so that leftover pixels still belong to a key. The
 * expected numbers are exact pixels for one screen held both ways, so a change to a margin or a
 * rounding shows up here.
 */
#include "layout/layout.h"

#include <gtest/gtest.h>

using namespace velmar_sudoku::sudokugame;

namespace {

// The key whose touch rectangle holds the point, as the window finds it.
int cap_at(const Layout& l, int x, int y) {
    // The far edges are excluded, so two keys that share an edge never both hold a point. The
    // first match in caps order is the answer.
    for (std::size_t i = 0; i < l.caps.size(); ++i) {
        const Rect& t = l.caps[i].touch;
        if (x >= t.x && x < t.x + t.width && y >= t.y && y < t.y + t.height) return static_cast<int>(i);
    }
    // No touch rectangle holds the point.
    return -1;
}

}  // namespace

TEST(SudokuLayout, PortraitKeysUnderTheGrid) {
    const Layout l = layout(1264, 1680, Level::Steady, false).value();
    EXPECT_FALSE(l.keys_beside);
    EXPECT_EQ(l.cell, 120);
    // Nine cells of 120 are 1080 wide, and half of the remaining 184 is 92, so the grid is
    // centred.
    EXPECT_EQ(l.grid_x, 92);
    EXPECT_EQ(l.grid_y, 243);
    EXPECT_EQ(l.status, (Rect{52, 1344, 1160, 56}));
    ASSERT_EQ(l.caps.size(), 14u);
    EXPECT_EQ(l.caps[0].drawn, (Rect{0, 1420, 140, 130}));
    EXPECT_EQ(l.caps[0].touch, l.caps[0].drawn);
    EXPECT_EQ(l.caps[8].drawn, (Rect{1120, 1420, 140, 130}));
    // 1264 / 9 is 140 with 4 left over. The last key of the row takes those 4 in its touch width
    // only, and so reaches the surface's edge at 1120 + 144 = 1264.
    EXPECT_EQ(l.caps[8].touch.width, 144);
    EXPECT_EQ(l.caps[9].drawn, (Rect{0, 1550, 252, 130}));
    EXPECT_EQ(l.caps[13].drawn, (Rect{1008, 1550, 252, 130}));
    // The same rule for five keys: 1264 / 5 is 252, and the last one reaches 1008 + 256 = 1264.
    EXPECT_EQ(l.caps[13].touch.width, 256);

    std::vector<std::string> captions;
    for (const auto& k : l.caps) captions.push_back(k.caption);
    EXPECT_EQ(captions, (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9", "Pencil", "Check",
                                                  "Erase", "Steady", "New"}));
    // Digit d sits at index d - 1, and the controls follow from index 9.
    EXPECT_EQ(l.caps[4].cap, Cap::of_digit(5));
    EXPECT_EQ(l.caps[12].cap, Cap::of_control(Control::Level));
    // What a tapped key gives the game.
    const Input five = Input::from_cap(l.caps[4].cap);
    EXPECT_EQ(five.kind, Input::Kind::Digit);
    EXPECT_EQ(five.value, 5u);
    const Input level = Input::from_cap(l.caps[12].cap);
    EXPECT_EQ(level.kind, Input::Kind::Control);
    EXPECT_EQ(level.control, Control::Level);
    // Just right of the ninth key's face, still inside the surface.
    EXPECT_EQ(cap_at(l, 1262, 1500), 8);
}

TEST(SudokuLayout, LandscapeKeysBesideTheGrid) {
    const Layout l = layout(1680, 1264, Level::Steady, false).value();
    EXPECT_TRUE(l.keys_beside);
    EXPECT_EQ(l.cell, 105);
    EXPECT_EQ(l.grid_x, 52);
    EXPECT_EQ(l.status, (Rect{52, 1208, 945, 56}));
    EXPECT_EQ(l.caps[0].drawn, (Rect{1037, 243, 197, 125}));
    // Three digit keys to a row: index 4 is the middle of the second, at 1037 + 197 and 243 + 125.
    EXPECT_EQ(l.caps[4].drawn, (Rect{1234, 368, 197, 125}));
    EXPECT_EQ(l.caps[8].drawn, (Rect{1431, 493, 197, 125}));
    // The third column is drawn up to 1628, and its touch runs the last 52 pixels to 1680. The
    // middle column has a neighbour on its right and gains nothing.
    EXPECT_EQ(l.caps[2].touch.width, 249);
    EXPECT_EQ(l.caps[1].touch.width, 197);
    EXPECT_EQ(l.caps[9].drawn, (Rect{1037, 618, 591, 125}));
    EXPECT_EQ(l.caps[9].touch, (Rect{1037, 618, 643, 125}));
    EXPECT_EQ(l.caps[13].drawn.y, 1118);
    // Drawn down to 1118 + 125 = 1243, then 21 more to the bottom edge at 1264.
    EXPECT_EQ(l.caps[13].touch.height, 146);
    // Below the last key down to the bottom edge is still New.
    EXPECT_EQ(cap_at(l, 1300, 1263), 13);
}

TEST(SudokuLayout, RefusesSurfacesTooSmallForTheGridOrAFinger) {
    struct Case {
        int w, h;
        const char* sentence;
    };
    for (const Case& c : {
             // The 101 px minimum holds for both sides of a key: 900 / 9 leaves 100 across, while
             // the 1800x780 key is 399 wide but only 64 high. The cell is judged first, since at
             // 600 wide the keys would be too narrow as well, yet the sentence names the cell.
             Case{900, 1100,
                  "a 900x1100 surface gives the Digit(1) cap a 100x130 target, which is under the 101 px a "
                  "finger needs"},
             Case{600, 800, "a 600x800 surface gives a 22 px cell, which is not a grid"},
             // Landscape: the cell is wide enough, the digit block too low.
             Case{1800, 780,
                  "a 1800x780 surface gives the Digit(1) cap a 399x64 target, which is under the 101 px a "
                  "finger needs"},
             Case{100, 100, "a 100x100 surface gives a -55 px cell, which is not a grid"},
         }) {
        const auto l = layout(c.w, c.h, Level::Gentle, false);
        ASSERT_FALSE(l.has_value()) << c.w << "x" << c.h;
        EXPECT_EQ(l.error(), c.sentence);
    }
    // These are the names that the refusal sentences above print for a key.
    EXPECT_EQ(Cap::of_control(Control::NewPuzzle).debug(), "Control(NewPuzzle)");
    EXPECT_EQ(Cap::of_digit(9).debug(), "Digit(9)");
}

TEST(SudokuLayout, SquareCountsAsPortraitAndCaptionsFollowTheGame) {
    const Layout square = layout(1404, 1404, Level::Tricky, true).value();
    EXPECT_FALSE(square.keys_beside);
    EXPECT_EQ(square.caps[12].caption, "Tricky");
    EXPECT_TRUE(square.caps[9].active);
    // Pencil, at index 9, is the one key drawn active.
    for (std::size_t i = 0; i < square.caps.size(); ++i) EXPECT_EQ(square.caps[i].active, i == 9) << i;
    EXPECT_EQ(layout(1404, 1404, Level::Hard, false).value().caps[12].caption, "Hard");
}
