// Where the board lies, how a press ends, and the saved board on the card.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "layout/layout.h"
#include "orvell_testing/files.h"
#include "app/press.h"
#include "game/save.h"

namespace velmar_minesweeper {
namespace {

namespace fs = std::filesystem;
using layout::BoardGeometry;

TEST(MinesweeperBoard, CellsFitTheWindowAndEdgesAreOffTheBoard) {
    BoardGeometry small = BoardGeometry::of(1264, 1680, 0);
    EXPECT_EQ(small.size, 126u);
    EXPECT_EQ(small.left, 65u);
    EXPECT_EQ(small.top, 400u);
    BoardGeometry medium = BoardGeometry::of(1264, 1680, 1);
    EXPECT_EQ(medium.size, 71u);
    EXPECT_EQ(medium.left, 64u);
    BoardGeometry large = BoardGeometry::of(1680, 1264, 2);
    EXPECT_EQ(large.size, 49u);
    EXPECT_EQ(large.left, 105u);

    EXPECT_EQ(small.cell_at(65, 400), 0u);
    EXPECT_EQ(small.cell_at(65 + 126 * 9 - 1, 400 + 126 * 9 - 1), 80u);
    EXPECT_EQ(small.cell_at(65 + 126 * 9, 500), std::nullopt);
    EXPECT_EQ(small.cell_at(100, 400 + 126 * 9), std::nullopt);
    EXPECT_EQ(small.cell_at(64, 500), std::nullopt);
    EXPECT_EQ(small.cell_at(100, 399), std::nullopt);
    EXPECT_EQ(large.cell_at(105 + 49 * 29, 400 + 49 * 15), 479u);

    // A window too small for the margins has no board to touch.
    EXPECT_EQ(BoardGeometry::of(100, 300, 0).cell_at(50, 450), std::nullopt);
}

TEST(MinesweeperBoard, APressBecomesATapAHoldOrNothing) {
    const BoardGeometry g = BoardGeometry::of(1264, 1680, 0);  // 126 px cells, a third is 42
    const auto t0 = Press::Clock::time_point{} + std::chrono::seconds(100);
    using std::chrono::milliseconds;
    struct Case {
        std::uint32_t move_x;  // drift before the lift
        std::uint32_t lift_x;
        milliseconds held;
        Gesture gesture;
    };
    const Case cases[] = {
        {100, 100, milliseconds(599), Gesture::Tap},        {100, 100, milliseconds(600), Gesture::Hold},
        {142, 142, milliseconds(100), Gesture::Tap},         // drift of exactly a third still counts
        {143, 100, milliseconds(100), Gesture::None},        // past it, even back on the cell
        {100, 100 + 126, milliseconds(100), Gesture::None},  // lifted on the next cell
    };
    for (const Case& c : cases) {
        Press p;
        p.begin(*g.cell_at(100, 450), 100, 450, t0);
        p.move(g, c.move_x, 450);
        auto [cell, gesture] = p.release(g, c.lift_x, 450, t0 + c.held);
        EXPECT_EQ(cell, 0u);
        EXPECT_EQ(gesture, c.gesture) << c.move_x << " " << c.lift_x << " " << c.held.count();
        EXPECT_FALSE(p.started.has_value());
    }
    Press none;
    EXPECT_EQ(none.release(g, 100, 450, t0).second, Gesture::None);
}

TEST(MinesweeperSave, ABoardIsResumedAndABadOneIsSetAsideBeforeANewSmallBoard) {
    orvell_testing::TempDir dir;
    const fs::path path = dir.path / "data" / "minesweeper.save";

    auto fresh = load_board(path, 77);
    ASSERT_TRUE(fresh.has_value());
    EXPECT_FALSE(fresh->resumed);
    EXPECT_FALSE(fresh->note.has_value());
    EXPECT_EQ(fresh->game, game::Game::make(0, 77));

    game::Game g = game::Game::make(1, 9);
    g.tap(30);
    g.time = 61 * 60 + 5;
    ASSERT_TRUE(write_save(path, g).has_value());
    EXPECT_FALSE(fs::exists(path.parent_path() / "save.tmp"));
    auto resumed = load_board(path, 1);
    ASSERT_TRUE(resumed.has_value());
    EXPECT_TRUE(resumed->resumed);
    EXPECT_EQ(resumed->game, g);

    const std::string bad[] = {"minesweeper 1\n0 1 0 0\n7\n", std::string("minesweeper 1\n\xff\n"),
                               std::string(5000, '0')};
    const char* notes[] = {"saved board invalid: cell count", "saved board invalid: not UTF-8",
                           "saved board invalid: save too long"};
    for (int i = 0; i < 3; ++i) {
        orvell_testing::spill(path, bad[i]);
        auto start = load_board(path, 5);
        ASSERT_TRUE(start.has_value()) << start.error();
        EXPECT_FALSE(start->resumed);
        EXPECT_EQ(start->note, notes[i]);
        EXPECT_EQ(start->game, game::Game::make(0, 5));
        EXPECT_FALSE(fs::exists(path));
        // Each kept under a name of its own.
        const std::string aside = i == 0 ? "save.invalid" : "save.invalid." + std::to_string(i + 1);
        EXPECT_EQ(orvell_testing::slurp(path.parent_path() / aside), bad[i]);
    }
    EXPECT_EQ(orvell_testing::slurp(path.parent_path() / "save.invalid"), bad[0]);

    // A pipe where the board belongs is no board: refused unread, set aside.
    fs::remove(path);
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    auto piped = load_board(path, 5);
    ASSERT_TRUE(piped.has_value()) << piped.error();
    EXPECT_EQ(piped->note, "saved board invalid: not a regular file");
    EXPECT_TRUE(fs::is_fifo(path.parent_path() / "save.invalid.4"));

    // A save in a folder that is a file fails with the system's word and
    // leaves nothing behind.
    orvell_testing::spill(dir.path / "file", "x");
    EXPECT_FALSE(write_save(dir.path / "file" / "minesweeper.save", g).has_value());
}

}  // namespace
}  // namespace velmar_minesweeper
