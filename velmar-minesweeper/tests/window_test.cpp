// The minesweeper window as the program makes it (the generated window
// over the app's view record), drawn into a 1264 x 1680 in-memory panel:
// every cell state at its place, the new-game question's box and veil and
// the taps it swallows, and dark mode.
#include "app/play.h"
#include "view/cells.h"

#include <gtest/gtest.h>

#include "minesweeper_window/window.h"
#include "minesweeper_window/window_view.h"
#include "velmar_ui/testing/app_window_harness.h"

namespace velmar_minesweeper {
namespace {

namespace tk = velmar_ui::toolkit;
using game::Game;

// The minesweeper window on the process's platform.
struct Screen : tk::harness::Glass {
    std::optional<ui::MinesweeperWindow> window;
    ui::MinesweeperView view;
    layout::BoardGeometry geo = layout::BoardGeometry::of(1264, 1680, 0);
    std::vector<int> levels;
    int confirmed = 0, kept = 0;

    bool open() {
        if (!attach("minesweeper-window-test")) return false;
        auto w = ui::MinesweeperWindow::create(platform->host());
        EXPECT_TRUE(w) << w.error().text();
        if (!w) return false;
        window.emplace(std::move(*w));
        window->on_level_chosen([this](int level) { levels.push_back(level); });
        window->on_confirm_new_game([this] { ++confirmed; });
        window->on_keep_playing_clicked([this] { ++kept; });
        view.surface_width = 1264;
        view.surface_height = 1680;
        return true;
    }
    void show(const Game& g) {
        view.cells = cell_views(g, geo);
        view.mines_text = mines_text(g.mines_left());
        view.apply(*window);
        ASSERT_TRUE(platform->draw(true));
    }
    // A point of a cell, from its top-left corner.
    int cell_grey(std::size_t cell, int dx, int dy) const {
        return grey(static_cast<int>(geo.left + geo.size * (cell % 9)) + dx,
                    static_cast<int>(geo.top + geo.size * (cell / 9)) + dy);
    }
};

TEST(MinesweeperWindow, CellStatesTheQuestionAndDarkMode) {
    Screen s;
    ASSERT_TRUE(s.open());
    // Seed 5, first tap in the middle: cell 9 is a mine, cell 0 a closed
    // safe cell (see the kill tests' board).
    Game g = Game::make(0, 5);
    ASSERT_TRUE(g.tap(40));
    ASSERT_TRUE(g.cells[9].mine && !g.cells[0].mine && !g.cells[0].revealed);
    ASSERT_TRUE(g.toggle_flag(9));
    ASSERT_TRUE(g.toggle_flag(0));
    s.show(g);
    // While playing both flags stand: an ink cover, the flag's pole in paper
    // (view-box x 8 of 24 in the middle 0.6 of a 126-pixel cell: x 50).
    for (std::size_t c : {0u, 9u}) {
        EXPECT_EQ(s.cell_grey(c, 8, 8), 0) << c;
        EXPECT_EQ(s.cell_grey(c, 50, 63), 255) << c;
    }
    // A closed cell (column 0, row 8): the cell's 1-pixel border, paper, the cover's 2-pixel
    // border 5 in, paper inside.
    EXPECT_EQ(s.cell_grey(72, 0, 60), 0);
    EXPECT_EQ(s.cell_grey(72, 2, 60), 255);
    EXPECT_EQ(s.cell_grey(72, 5, 60), 0);
    EXPECT_EQ(s.cell_grey(72, 6, 60), 0);
    EXPECT_EQ(s.cell_grey(72, 8, 60), 255);

    // A loss: the flagged mine loses its cover and its flag turns ink; the
    // wrong flag shows "X" over a paper cover; an unflagged mine shows "*"
    // without a cover.
    std::size_t mine = 81;
    for (std::size_t i = 0; i < 81 && mine == 81; ++i)
        if (g.cells[i].mine && !g.cells[i].flagged) mine = i;
    ASSERT_TRUE(g.tap(mine));
    ASSERT_EQ(g.outcome(), game::Outcome::Lost);
    s.show(g);
    EXPECT_EQ(s.cell_grey(9, 8, 8), 255);
    EXPECT_EQ(s.cell_grey(9, 50, 63), 0);
    EXPECT_EQ(s.cell_grey(0, 5, 60), 0);
    EXPECT_EQ(s.cell_grey(0, 8, 20), 255);
    EXPECT_EQ(s.cell_grey(0, 63, 63), 0);  // where the X's strokes cross
    EXPECT_EQ(s.cell_grey(mine, 5, 60), 255);
    EXPECT_LT(s.cell_grey(mine, 63, 50), 128);  // the star, a little above the middle

    // The question: a box from (160, 670) to (1104, 1010) with a 2-pixel
    // ink border, paper inside, over a veil of paper at alpha 160 that
    // greys the board's ink lines.
    const int line_before = s.grey(65, 1000);
    ASSERT_EQ(line_before, 0);
    s.view.confirm_open = true;
    s.view.apply(*s.window);
    ASSERT_TRUE(s.platform->draw(true));
    EXPECT_EQ(s.grey(160, 800), 0);
    EXPECT_EQ(s.grey(1103, 800), 0);
    EXPECT_EQ(s.grey(600, 670), 0);
    EXPECT_EQ(s.grey(600, 1009), 0);
    EXPECT_EQ(s.grey(162, 800), 255);
    EXPECT_EQ(s.grey(159, 800), 255);
    EXPECT_NEAR(s.grey(65, 1000), 160, 12);
    // A tap on "Small" under the veil, or on the box, reaches nothing; the
    // box's buttons answer once each.
    s.tap(150, 294);
    s.tap(600, 750);
    EXPECT_TRUE(s.levels.empty());
    EXPECT_EQ(s.confirmed + s.kept, 0);
    s.tap(1000, 938);
    s.tap(300, 938);
    EXPECT_EQ(s.confirmed, 1);
    EXPECT_EQ(s.kept, 1);
    s.view.confirm_open = false;
    s.view.apply(*s.window);
    s.tap(150, 294);
    EXPECT_EQ(s.levels, std::vector<int>{0});

    // Dark mode: paper black, ink white.
    s.view.dark_mode = true;
    s.view.apply(*s.window);
    ASSERT_TRUE(s.platform->draw(true));
    EXPECT_EQ(s.grey(10, 1000), 0);
    EXPECT_EQ(s.grey(65, 1000), 255);
    EXPECT_EQ(s.cell_grey(9, 50, 63), 255);
}

}  // namespace
}  // namespace velmar_minesweeper
