// Slides, merges, the tile generator and the end of a game.
#include "game/tilesboard.h"

#include <gtest/gtest.h>

namespace velmar_2048::tilesboard {
namespace {

Cells row0(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    Cells cells{};
    cells[0] = a, cells[1] = b, cells[2] = c, cells[3] = d;
    return cells;
}

struct Line {
    Cells in;
    Direction d;
    Cells out;
    std::uint32_t gained, biggest;
};

TEST(TilesBoard, SlidesMergePairsFromTheFrontAndOnlyOnce) {
    Cells column{};  // 2 in the top three cells of column 1, 4 at the bottom
    column[1] = 2, column[5] = 2, column[9] = 2, column[13] = 4;
    Cells column_down{};
    column_down[13] = 4, column_down[9] = 4, column_down[5] = 2;
    const Line cases[] = {
        {row0(2, 2, 2, 2), Direction::Left, row0(4, 4, 0, 0), 8, 4},
        {row0(4, 4, 8, 0), Direction::Left, row0(8, 8, 0, 0), 8, 8},
        {row0(2, 0, 2, 4), Direction::Left, row0(4, 4, 0, 0), 4, 4},
        {row0(2, 2, 2, 0), Direction::Left, row0(4, 2, 0, 0), 4, 4},
        {row0(2, 2, 2, 0), Direction::Right, row0(0, 0, 2, 4), 4, 4},
        {row0(0, 2, 0, 4), Direction::Left, row0(2, 4, 0, 0), 0, 0},  // moved, nothing merged
        {row0(1024, 1024, 0, 0), Direction::Right, row0(0, 0, 0, 2048), 2048, 2048},
        // down: the bottom cell is the front of the line
        {column, Direction::Down, column_down, 4, 4},
    };
    for (const Line& c : cases) {
        auto slid = slide(c.in, c.d);
        ASSERT_TRUE(slid.has_value());
        EXPECT_EQ(slid->cells, c.out);
        EXPECT_EQ(slid->gained, c.gained);
        EXPECT_EQ(slid->biggest, c.biggest);
    }
    EXPECT_FALSE(slide(row0(2, 4, 8, 16), Direction::Left).has_value());
    EXPECT_FALSE(slide(Cells{}, Direction::Up).has_value());
}

TEST(TilesBoard, ANewBoardFollowsTheGeneratorOverAllSixtyFourBits) {
    // Seed 1 draws 0x40822041, 0x100041060C011441, 0x9B1E842F6E862629,
    // 0xF554F503555D8025: the first tile goes to cell 1 of 16; the second to
    // the 13th of the 15 empty cells (the draw's low 32 bits alone would say
    // the 9th).
    Board b = Board::make(7, 1);
    Cells expected{};
    expected[1] = 2, expected[13] = 2;
    EXPECT_EQ(b.cells, expected);
    EXPECT_EQ(b.luck, 0xF554F503555D8025ull);
    EXPECT_EQ(b.best, 7u);
    EXPECT_EQ(b.score, 0u);
    EXPECT_EQ(b.moves, 0u);

    // Seed 0 is the golden-ratio constant, and the same seed and swipes give
    // the same tiles.
    EXPECT_EQ(Board::make(0, 0), Board::make(0, seed_constant));
    Board x = Board::make(0, 42), y = Board::make(0, 42);
    for (Direction d : {Direction::Left, Direction::Up, Direction::Right, Direction::Down, Direction::Left}) {
        x.play(d);
        y.play(d);
    }
    EXPECT_EQ(x, y);
}

TEST(TilesBoard, PlayCountsMovesScoresAndPlacesATileOnlyWhenSomethingMoved) {
    Board b;
    b.cells = row0(2, 2, 0, 0);
    b.luck = 99;
    b.best = 3;
    Board before = b;
    EXPECT_FALSE(b.play(Direction::Up));  // nothing moves up from the top row
    EXPECT_EQ(b, before);

    ASSERT_TRUE(b.play(Direction::Left));
    EXPECT_EQ(b.score, 4u);
    EXPECT_EQ(b.best, 4u);
    EXPECT_EQ(b.moves, 1u);
    EXPECT_FALSE(b.reached);
    EXPECT_EQ(b.cells[0], 4u);
    EXPECT_EQ(b.empty_cells().size(), 14u);  // one new tile
    EXPECT_NE(b.luck, 99u);

    Board big;
    big.cells = row0(1024, 1024, 0, 0);
    ASSERT_TRUE(big.play(Direction::Left));
    EXPECT_TRUE(big.reached);
    EXPECT_EQ(big.largest(), 2048u);
}

TEST(TilesBoard, AFullBoardWithoutEqualNeighboursIsOver) {
    Board b;
    const std::uint32_t v[16] = {2, 4, 2, 4, 4, 2, 4, 2, 2, 4, 2, 4, 4, 2, 4, 2};
    std::copy(std::begin(v), std::end(v), b.cells.begin());
    Board before = b;
    EXPECT_FALSE(b.can_move());
    for (Direction d : {Direction::Up, Direction::Down, Direction::Left, Direction::Right}) EXPECT_FALSE(b.play(d));
    EXPECT_EQ(b, before);
    b.spawn();  // a full board takes no tile and keeps its luck
    EXPECT_EQ(b, before);
}

}  // namespace
}  // namespace velmar_2048::tilesboard
