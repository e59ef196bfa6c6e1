// What the window is given: the field text with the falling piece, the
// preview squares, the texts, and the comparison that picks the update.
#include <gtest/gtest.h>

#include "view/blockspaint.h"

#include <algorithm>
#include <set>

namespace {

using namespace velmar_blocks;
using blocksboard::Kind;
using blockspaint::Shown;

// Dereferenced without a check, so the size has to be one that the layout accepts.
const blockslayout::Layout kobo = *blockslayout::layout(1264, 1680);

TEST(BlocksPaint, FieldTextShowsOnlyThePiecesCellsInsideTheField) {
    blocksgame::Game g = blocksgame::Game::make(1, 0);
    // Row -1 puts the upper half of the square above the field. Only its lower half, row 0 at
    // columns 4 and 5, may appear in the text.
    g.piece = {-1, 4, 0, Kind::O};
    g.field.set(19, 0, true);
    const std::string text = blockspaint::field_text(g);
    ASSERT_EQ(text.size(), 200u);
    std::string expected(200, '.');
    expected[4] = expected[5] = '#';
    // The text runs row by row, ten characters each, so row 19, column 0 is 19 * 10 + 0 = 190.
    expected[190] = '#';
    EXPECT_EQ(text, expected);
    // Over: the piece is not drawn.
    g.over = true;
    expected[4] = expected[5] = '.';
    EXPECT_EQ(blockspaint::field_text(g), expected);
    const auto cells = blockspaint::field_cells(kobo, expected);
    ASSERT_EQ(cells.size(), 200u);
    EXPECT_EQ(cells[190], (blockspaint::CellView{357, 243 + 19 * 55, 55, 55, true}));
    // Index 11 is row 1, column 1: one cell right of and one below the field's corner.
    EXPECT_EQ(cells[11], (blockspaint::CellView{357 + 55, 243 + 55, 55, 55, false}));
}

TEST(BlocksPaint, PreviewsCentreThePieceInItsBox) {
    // Preview squares are 52 px, not the field's 55. Four in a row take 208 of the box's 220,
    // leaving 6 on either side: x starts at 74 + 6 = 80, and y is 291 + (220 - 52) / 2 = 375.
    const auto i = blockspaint::preview_cells(kobo.hold_box, Kind::I);
    ASSERT_EQ(i.size(), 4u);
    std::vector<float> xs;
    for (const auto& c : i) {
        EXPECT_EQ(c.y, 375);
        EXPECT_EQ(c.width, 52);
        EXPECT_EQ(c.height, 52);
        EXPECT_TRUE(c.filled);
        xs.push_back(c.x);
    }
    std::sort(xs.begin(), xs.end());
    EXPECT_EQ(xs, (std::vector<float>{80, 132, 184, 236}));
    const auto o = blockspaint::preview_cells(kobo.hold_box, Kind::O);
    // The set makes the order of the squares irrelevant, and a doubled square would leave it one
    // short.
    std::set<std::pair<float, float>> at;
    for (const auto& c : o) at.insert({c.x, c.y});
    EXPECT_EQ(at, (std::set<std::pair<float, float>>{{132, 349}, {184, 349}, {132, 401}, {184, 401}}));
    EXPECT_TRUE(blockspaint::preview_cells(kobo.hold_box, std::nullopt).empty());
}

TEST(BlocksPaint, LevelTextCountsTensOfLines) {
    blocksgame::Game g = blocksgame::Game::make(1, 0);
    // Above the largest signed 32-bit value, so a signed conversion on the way to the text would
    // show.
    g.best = 4000000000u;
    for (auto [lines, level] : {std::pair{0u, 1}, {9u, 1}, {10u, 2}, {25u, 3}}) {
        g.lines = lines;
        EXPECT_EQ(blockspaint::level_text(g), "Level " + std::to_string(level) + "\nBest 4000000000");
    }
    g.score = 1200;
    EXPECT_EQ(blockspaint::score_text(g), "Score 1200");
    // The 25 is left from the last round of the loop above.
    EXPECT_EQ(blockspaint::lines_text(g), "Lines 25");
}

TEST(BlocksPaint, ChangesPickNothingAPartOrANewGame) {
    blocksgame::Game g = blocksgame::Game::make(1, 0);
    const Shown first = Shown::of(g, kobo, std::nullopt);
    EXPECT_EQ(Shown::changes(first, first).kind, Shown::Change::Nothing);

    // Pausing: the label and the sentence, not the field.
    g.paused = true;
    Shown paused = Shown::of(g, kobo, std::nullopt);
    EXPECT_EQ(paused.labels[1], "Resume");
    auto c = Shown::changes(first, paused);
    EXPECT_EQ(c.kind, Shown::Change::Partial);
    EXPECT_FALSE(c.field);
    EXPECT_TRUE(c.rest);
    // Undone so that the comparisons below, again made against the first picture, see only their
    // own change.
    g.paused = false;

    // A press alone is a change, and so is its end.
    c = Shown::changes(first, Shown::of(g, kobo, std::size_t{4}));
    EXPECT_EQ(c.kind, Shown::Change::Partial);
    EXPECT_TRUE(c.rest);

    // A move: the field only.
    ASSERT_TRUE(g.shift(-1));
    c = Shown::changes(first, Shown::of(g, kobo, std::nullopt));
    EXPECT_EQ(c.kind, Shown::Change::Partial);
    EXPECT_TRUE(c.field);
    EXPECT_FALSE(c.rest);

    // A new game outweighs everything else that changed.
    g.restart(7);
    // The pressed control differs here too, which alone would give a partial update.
    c = Shown::changes(first, Shown::of(g, kobo, std::size_t{2}));
    EXPECT_EQ(c.kind, Shown::Change::NewGame);

    // Over: no next letter.
    blocksgame::Game over = blocksgame::Game::make(1, 0);
    over.over = true;
    EXPECT_EQ(Shown::of(over, kobo, std::nullopt).next, "");
    // Holds only for the fixed seed 1; another seed may bring another piece.
    EXPECT_EQ(first.next, "T");
}

}  // namespace
