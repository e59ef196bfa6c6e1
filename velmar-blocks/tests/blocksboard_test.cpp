// The field and its pieces: turns, fits above the top, sideways tries,
// drops, locks that clear rows and the field's text.
#include "game/blocksboard.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace velmar_blocks::blocksboard {
namespace {

Board with_rows(std::initializer_list<std::pair<int, const char*>> rows_text) {
    Board b;
    for (auto [r, text] : rows_text) {
        for (int c = 0; c < columns; ++c) b.set(r, c, text[c] == '#');
    }
    return b;
}

TEST(BlocksBoard, PiecesTurnClockwiseInsideTheirBoxes) {
    EXPECT_EQ(kind_cells(Kind::J, 1), (FourCells{{{0, 2}, {0, 1}, {1, 1}, {2, 1}}}));
    EXPECT_EQ(kind_cells(Kind::I, 1), (FourCells{{{0, 2}, {1, 2}, {2, 2}, {3, 2}}}));
    auto sorted = [](FourCells f) {
        std::sort(f.begin(), f.end(), [](BoxCell a, BoxCell b) { return a.r != b.r ? a.r < b.r : a.c < b.c; });
        return f;
    };
    EXPECT_EQ(sorted(kind_cells(Kind::O, 3)), kind_cells(Kind::O, 0));
    EXPECT_EQ(kind_cells(Kind::T, 5), kind_cells(Kind::T, 1));  // two low bits count

    Board b;
    for (int k = 0; k < 7; ++k) {
        Piece p{5, 4, 0, static_cast<Kind>(k)};
        auto cw = b.turned(p, true);
        ASSERT_TRUE(cw.has_value());
        auto back = b.turned(*cw, false);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(back->cells(), p.cells()) << k;
    }
    Piece i{0, 3, 0, Kind::I};
    EXPECT_EQ(i.cells(), (FourCells{{{1, 3}, {1, 4}, {1, 5}, {1, 6}}}));
    EXPECT_EQ(kind_from_letter(U'T'), Kind::T);
    EXPECT_EQ(kind_from_letter(U't'), std::nullopt);
    EXPECT_EQ(kind_from_letter(U'É'), std::nullopt);
}

TEST(BlocksBoard, FitsAboveTheTopOnlyWithinTheColumns) {
    Board b = with_rows({{0, "#........."}});
    EXPECT_TRUE(b.fits(Piece{-1, 3, 0, Kind::T}));    // row -1 above, row 0 free
    EXPECT_TRUE(b.fits(Piece{-2, 3, 0, Kind::I}));    // wholly above the field
    EXPECT_FALSE(b.fits(Piece{-1, -1, 0, Kind::J}));  // column -1 is outside even above
    EXPECT_FALSE(b.fits(Piece{-1, 0, 0, Kind::J}));   // (0,0) is filled
    EXPECT_FALSE(b.fits(Piece{19, 3, 0, Kind::T}));   // below the floor
}

TEST(BlocksBoard, TurnsTrySidewaysOnlyAndARefusedTurnLeavesThePiece) {
    Board b;
    // An upright I against the left wall turns flat with the +1 or +2 try.
    Piece upright{5, -2, 1, Kind::I};  // its cells stand in column 0
    ASSERT_TRUE(b.fits(upright));
    auto flat = b.turned(upright, true);
    ASSERT_TRUE(flat.has_value());
    EXPECT_EQ(flat->col, 0);
    Piece upright2{5, -1, 3, Kind::I};  // turn 3: cells in box column 1
    auto flat2 = b.turned(upright2, false);
    ASSERT_TRUE(flat2.has_value());
    EXPECT_EQ(flat2->turn, 2);

    EXPECT_EQ(flat2->col, 0);  // the +1 try

    // A T whose every try needs a cell of the full row under it stays put.
    Board under = with_rows({{12, "##########"}});
    Piece t{10, 3, 0, Kind::T};
    ASSERT_TRUE(under.fits(t));
    EXPECT_EQ(under.turned(t, true), std::nullopt);
    EXPECT_EQ(under.turned(t, false), std::nullopt);
}

TEST(BlocksBoard, DropsLockAndClearAllFullRowsAtOnce) {
    Board b = with_rows({{17, "##########"}, {18, "#.#.#.#.#."}, {19, "##########"}, {16, "#........."}});
    EXPECT_EQ(b.clear_full_rows(), 2u);
    Board expected = with_rows({{19, "#.#.#.#.#."}, {18, "#........."}});
    EXPECT_EQ(b, expected);

    Board floor;
    Piece resting{18, 3, 0, Kind::O};
    ASSERT_TRUE(floor.fits(resting));
    EXPECT_EQ(floor.dropped(resting), resting);
    EXPECT_EQ(floor.dropped(Piece{0, 3, 0, Kind::I}).row, 18);

    // A lock with a cell above the field writes the rest, clears, and says so.
    Board nearly = with_rows({{0, "###...####"}});
    auto locked = nearly.lock(Piece{-1, 3, 0, Kind::T});  // (−1,4) above; (0,3) (0,4) (0,5)
    EXPECT_TRUE(locked.above_field);
    EXPECT_EQ(locked.rows_cleared, 1u);
    EXPECT_EQ(nearly, Board{});
}

TEST(BlocksBoard, TheFieldTextReadsBackAndItsFaultsAreNamed) {
    Board b = with_rows({{0, "#........#"}, {19, ".########."}});
    const std::string text = b.to_text();
    ASSERT_EQ(text.size(), 200u);
    EXPECT_EQ(text.substr(0, 10), "#........#");
    EXPECT_EQ(Board::from_text("  \n" + text + " \r\n"), b);

    struct Case {
        std::string text, error;
    };
    const Case cases[] = {
        {std::string(199, '.'), "a field is 200 cells and that line has 199"},
        {std::string(201, '#'), "a field is 200 cells and that line has 201"},
        {std::string(198, '.') + "é", "a field is 200 cells and that line has 199"},
        {std::string(199, 'x') + "é", "a field is written with # and . and that line has 'x'"},
        {std::string(100, '.') + "é" + std::string(99, '.'), "a field is written with # and . and that line has 'é'"},
        {std::string(100, '.') + "'" + std::string(99, '.'), "a field is written with # and . and that line has '\\''"},
        {std::string(100, '.') + "\t" + std::string(99, '.'),
         "a field is written with # and . and that line has '\\t'"},
        {std::string(100, '.') + "\x01" + std::string(99, '.'),
         "a field is written with # and . and that line has '\\u{1}'"},
    };
    for (const Case& c : cases) {
        auto r = Board::from_text(c.text);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error(), c.error);
    }
}

}  // namespace
}  // namespace velmar_blocks::blocksboard
