// The app without a screen: the texts, the rows, the rotation for a level,
// the board's touches, the window's requests, the clock and the message of
// a failed save.
#include "app/play.h"
#include "view/cells.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace velmar_minesweeper {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using game::Game;
using Rot = velmar_ui::fb::Rotation;

TEST(MinesweeperTexts, ClockAndMines) {
    const std::pair<std::uint64_t, const char*> clocks[] = {
        {0, "00:00"}, {59, "00:59"}, {3599, "59:59"}, {3665, "61:05"}, {6000, "100:00"}};
    for (const auto& [s, text] : clocks) EXPECT_EQ(clock_text(s), text) << s;
    EXPECT_EQ(mines_text(10), "10 mines left");
    EXPECT_EQ(mines_text(1), "1 mine left");
    EXPECT_EQ(mines_text(-2), "-2 mines left");
    EXPECT_EQ(outcome_message(game::Outcome::Lost), "A mine \u2014 try again");
}

TEST(MinesweeperRows, PlacedByTheGeometryAndShownAfterALoss) {
    Game g = Game::make(0, 5);
    const auto geo = layout::BoardGeometry::of(1264, 1680, 0);
    auto rows = cell_views(g, geo);
    ASSERT_EQ(rows.size(), 81u);
    EXPECT_EQ(rows[10], (CellView{.size = 126, .x = 65 + 126, .y = 400 + 126}));
    ASSERT_TRUE(g.tap(40));
    // Flag a safe closed cell, then step on a mine.
    std::size_t safe = 81, mine = 81;
    for (std::size_t i = 0; i < 81; ++i) {
        if (!g.cells[i].revealed && !g.cells[i].mine && safe == 81) safe = i;
        if (g.cells[i].mine && mine == 81) mine = i;
    }
    ASSERT_LT(safe, 81u);
    ASSERT_TRUE(g.toggle_flag(safe));
    rows = cell_views(g, geo);
    EXPECT_FALSE(rows[safe].wrong_flag);
    EXPECT_FALSE(rows[mine].mine_shown);
    ASSERT_TRUE(g.tap(mine));
    ASSERT_EQ(g.outcome(), game::Outcome::Lost);
    rows = cell_views(g, geo);
    EXPECT_TRUE(rows[safe].wrong_flag);
    for (std::size_t i = 0; i < 81; ++i) {
        EXPECT_EQ(rows[i].mine_shown, g.cells[i].mine) << i;
        if (g.cells[i].mine) {
            EXPECT_EQ(rows[i].label, "") << i;
        }
        if (g.cells[i].revealed && !g.cells[i].mine && g.adjacent_mines(i) > 0) {
            EXPECT_EQ(rows[i].label, std::to_string(g.adjacent_mines(i))) << i;
        }
    }
}

TEST(MinesweeperRotation, OnlyLargeForcesLandscape) {
    // Natively portrait: upright is portrait; natively landscape: a quarter
    // turn is.
    for (const bool portrait : {true, false}) {
        const Rot upright = portrait ? Rot::None : Rot::Cw90;
        const Rot forced = choose_rotation(2, false, upright, portrait);
        EXPECT_NE(forced, upright) << portrait;
        EXPECT_EQ(choose_rotation(2, false, forced, portrait), forced) << portrait;
        EXPECT_EQ(choose_rotation(0, false, upright, portrait), upright) << portrait;
        EXPECT_EQ(choose_rotation(1, false, forced, portrait), forced) << portrait;  // stays landscape
    }
}

struct MinesweeperApp : ::testing::Test {
    fs::path dir = fs::temp_directory_path() / ("velmar-minesweeper-app-" + std::to_string(::getpid()));
    Play::Clock::time_point t0 = Play::Clock::now();
    Play app{Game::make(0, 5), dir / "minesweeper.save", t0};
    void SetUp() override {
        fs::create_directories(dir);
        app.geometry = layout::BoardGeometry::of(1264, 1680, 0);
    }
    void TearDown() override { fs::remove_all(dir); }
    // The centre of a cell of the Small board on 1264 x 1680.
    static std::pair<std::uint32_t, std::uint32_t> at(std::size_t cell) {
        return {65 + 126 * static_cast<std::uint32_t>(cell % 9) + 63,
                400 + 126 * static_cast<std::uint32_t>(cell / 9) + 63};
    }
    bool press(std::size_t cell, std::chrono::milliseconds held) {
        auto [x, y] = at(cell);
        if (!app.touch_down(x, y, t0)) return false;
        return app.touch_up(x, y, t0 + held);
    }
};

TEST_F(MinesweeperApp, BoardTouchesTapHoldAndGoToTheWindowUnderAnOverlay) {
    // Off the board (its right edge), or under the question: the window's.
    EXPECT_FALSE(app.touch_down(65 + 9 * 126, 500, t0));
    app.confirm_open = true;
    EXPECT_FALSE(app.touch_down(at(40).first, at(40).second, t0));
    app.confirm_open = false;
    // 600 ms exactly is a hold: a flag, even before the first tap.
    EXPECT_TRUE(press(0, 600ms));
    EXPECT_TRUE(app.game.cells[0].flagged);
    EXPECT_FALSE(app.game.placed);
    // 599 ms is a tap; in flag mode a tap flags.
    app.flag_mode = true;
    EXPECT_TRUE(press(1, 599ms));
    EXPECT_TRUE(app.game.cells[1].flagged);
    app.flag_mode = false;
    EXPECT_TRUE(press(40, 599ms));
    EXPECT_TRUE(app.game.placed);
    // Lifting on the next cell does nothing.
    auto [x, y] = at(80);
    ASSERT_TRUE(app.touch_down(x, y, t0));
    EXPECT_FALSE(app.touch_up(x - 126, y, t0 + 10ms));
}

TEST_F(MinesweeperApp, RequestsTheClockAndAFailedSave) {
    EXPECT_FALSE(app.apply({.kind = Action::ChooseLevel, .level = 3}, 9).full);
    EXPECT_FALSE(app.apply({.kind = Action::ChooseLevel, .level = -1}, 9).full);
    EXPECT_FALSE(app.apply({.kind = Action::ConfirmNewGame}, 9).board_changed);
    EXPECT_FALSE(app.confirm_open);

    // Before the first tap the clock stands; playing, it runs; under the
    // light it stands again and resumes from the same value.
    app.settle_clock(t0);
    EXPECT_FALSE(app.clock_running);
    ASSERT_TRUE(press(40, 10ms));
    app.settle_clock(t0);
    EXPECT_TRUE(app.clock_running);
    app.tick(t0 + 2300ms);
    EXPECT_EQ(app.game.time, 2u);
    EXPECT_EQ(app.clock_wait_ms(), 500);
    app.tick(t0 + 2800ms);
    EXPECT_EQ(app.clock_wait_ms(), 200);
    app.apply({.kind = Action::OpenLight}, 9);
    app.settle_clock(t0 + 2800ms);
    app.tick(t0 + 60s);
    EXPECT_EQ(app.game.time, 2u);
    app.apply({.kind = Action::CloseLight}, 9);
    app.settle_clock(t0 + 60s);
    app.tick(t0 + 61s);
    EXPECT_EQ(app.game.time, 3u);

    // A failed save keeps its message, however often the clock ticks, until
    // a save succeeds.
    std::ofstream(dir / "blocker") << "a file where the folder should be";
    app.save_path = dir / "blocker" / "minesweeper.save";
    EXPECT_FALSE(app.save());
    app.tick(t0 + 70s);
    EXPECT_EQ(app.message(), save_failed_message);
    app.save_path = dir / "minesweeper.save";
    EXPECT_TRUE(app.save());
    EXPECT_EQ(app.message(), "");

    // Large asked and confirmed: a new Large board from the seed, clock at 0.
    app.apply({.kind = Action::ChooseLevel, .level = 2}, 9);
    EXPECT_TRUE(app.confirm_open);
    const Play::Effect e = app.apply({.kind = Action::ConfirmNewGame}, 9);
    EXPECT_TRUE(e.board_changed);
    EXPECT_EQ(app.game, Game::make(2, 9));
    EXPECT_EQ(app.elapsed_ms, 0u);
    EXPECT_FALSE(app.confirm_open);
}

}  // namespace
}  // namespace velmar_minesweeper
