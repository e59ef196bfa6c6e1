// What the window is given: the cells' records with their widened border
// touch boxes and their flags, and the keys' rows with the pressed one.
#include "view/rows.h"

#include <gtest/gtest.h>

#include "game/game.h"
#include "layout/layout.h"

using namespace velmar_sudoku::sudokugame;
namespace gen = velmar_ui::sudokugen;

namespace {

// Seed 1 at Steady: cell 0 is empty (its solution 3), cell 1 empty (5),
// cell 2 the given 9.
Game steady_one() { return Game::from_puzzle(gen::generate(Level::Steady, 1)); }

// These serve both as the cell to tap and as the index into the rows; they hold only for this seed
// and level.
constexpr std::uint8_t kEmpty = 0, kEmpty2 = 1, kGiven = 2;

Input sel(std::uint32_t n) { return Input::cell(n); }
Input dig(std::uint32_t d) { return Input::digit(d); }
Input ctl(Control c) { return Input::of_control(c); }

}  // namespace

TEST(SudokuGame, CellRecordsWidenTheBorderCells) {
    Game g = steady_one();
    g.handle(sel(kEmpty));
    g.handle(dig(4));
    g.handle(ctl(Control::Check));
    g.handle(ctl(Control::Check));  // a second check keeps the result
    g.handle(sel(kEmpty2));
    g.handle(ctl(Control::Pencil));
    // With Pencil on, a digit sets a mark: 2 and 9 become flags 1 and 8 of the nine, counted from
    // zero.
    g.handle(dig(2));
    g.handle(dig(9));

    const auto portrait = layout(1264, 1680, Level::Steady, false).value();
    auto rows = velmar_sudoku::ui::cell_rows(g, portrait);
    ASSERT_EQ(rows.size(), 81u);
    const auto& c0 = rows[0];
    EXPECT_EQ(c0.x, 92.f);
    EXPECT_EQ(c0.y, 243.f);
    EXPECT_EQ(c0.width, 120.f);
    // The face starts at x 92 but the touch box at 0, so the box is 92 + 120 = 212 wide; it starts
    // 20 above the face, which makes it 20 + 120 = 140 high.
    EXPECT_EQ(c0.touch_x, 0.f);
    EXPECT_EQ(c0.touch_y, 223.f);
    EXPECT_EQ(c0.touch_width, 212.f);
    EXPECT_EQ(c0.touch_height, 140.f);
    EXPECT_EQ(c0.text, "4");
    EXPECT_FALSE(c0.wrong) << "the tap after the check put the result away";
    const auto& c80 = rows[80];
    EXPECT_EQ(c80.x, 92.f + 8 * 120);
    // The last cell's face ends at 1052 + 120 = 1172 and its touch box runs on to the surface's
    // edge; below the grid it gains 10, hence 130.
    EXPECT_EQ(c80.touch_x + c80.touch_width, 1264.f);
    EXPECT_EQ(c80.touch_height, 130.f);
    // Cell 40 is the middle of the grid, with neighbours on both sides, so its touch box keeps the
    // face's x and width.
    EXPECT_EQ(rows[40].touch_x, rows[40].x);
    EXPECT_EQ(rows[40].touch_width, 120.f);
    EXPECT_EQ(rows[kGiven].text, "9");
    EXPECT_TRUE(rows[kGiven].given);
    EXPECT_TRUE(rows[kEmpty2].selected);
    EXPECT_EQ(rows[kEmpty2].marks, (std::array<bool, 9>{false, true, false, false, false, false, false, false, true}));

    const auto landscape = layout(1680, 1264, Level::Steady, false).value();
    rows = velmar_sudoku::ui::cell_rows(g, landscape);
    // In landscape the right side gains just 10 past nine cells of 105, ending at 1007 and not at
    // the surface's edge.
    EXPECT_EQ(rows[80].touch_x + rows[80].touch_width, 52.f + 9 * 105 + 10);
}

TEST(SudokuGame, ASelectedWrongCellCarriesBothFlags) {
    Game g = steady_one();
    g.handle(sel(kEmpty));
    g.handle(dig(4));
    // No input follows this check, so its result still stands when the rows are built.
    g.handle(ctl(Control::Check));
    const auto rows = velmar_sudoku::ui::cell_rows(g, layout(1264, 1680, Level::Steady, false).value());
    EXPECT_EQ(rows[kEmpty].text, "4");
    EXPECT_FALSE(rows[kEmpty].given);
    EXPECT_TRUE(rows[kEmpty].selected);
    EXPECT_TRUE(rows[kEmpty].wrong);
    EXPECT_EQ(g.wrong(), (std::vector<std::uint8_t>{kEmpty}));
}

TEST(SudokuLayout, CapRowsMarkOnlyThePressedKey) {
    const Layout l = layout(1264, 1680, Level::Steady, true).value();
    const auto rows = velmar_sudoku::ui::cap_rows(l, 4);
    ASSERT_EQ(rows.size(), 14u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].pressed, i == 4) << i;
        EXPECT_EQ(rows[i].kind, 0);
        EXPECT_FALSE(rows[i].locked);
    }
    EXPECT_TRUE(rows[9].on);
    // The hit box is 4 wider than the cap, so a tap just right of the key still reaches it.
    EXPECT_EQ(rows[13].hit_width, 256.f);
    EXPECT_EQ(rows[13].cap_width, 252.f);
    EXPECT_EQ(rows[13].label, "New");
    const auto none = velmar_sudoku::ui::cap_rows(l, std::nullopt);
    for (const auto& r : none) EXPECT_FALSE(r.pressed);
}
