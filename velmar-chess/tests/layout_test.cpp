/*
 * Pins the chess screen's geometry to exact pixels, for a portrait surface with the controls in a
 * row below the board and a landscape one with them beside it. A surface size, control codes and a
 * strength go into layout(), which gives a Layout or an error whose wording is checked too. That
 * Layout is then read together with a Game, to tell whether its controls still fit the game and to
 * build the 64 square rows. Squares are numbered from a1 = 0 along the ranks, so e4 is 4 + 8 * 3 =
 * 28.
 */
#include <gtest/gtest.h>

#include "layout/layout.h"

using namespace velmar_chess;
using chessengine::Strength;
using chessgame::Game;

namespace {

// Controls stand in the order of their codes here; 7 is labelled with the strength's name.
const std::vector<int> kPlay = {6, 7, 8};
const std::vector<int> kPromotion = {4, 3, 2, 1};

// A refused layout fails the test but still returns an empty Layout, so check the size of controls
// before indexing it.
Layout laid(int w, int h, const std::vector<int>& codes = kPlay) {
    auto l = layout(w, h, codes, Strength::Steady);
    EXPECT_TRUE(l) << w << "x" << h << ": " << (l ? "" : l.error().text());
    return l ? *l : Layout{};
}

}  // namespace

TEST(ChessLayout, WorkedPortraitAndLandscape) {
    const Layout p = laid(1264, 1680);
    EXPECT_EQ(p.square, 140);
    EXPECT_EQ(p.board_x, 72);
    EXPECT_EQ(p.board_y, 307);
    EXPECT_EQ(p.board_size(), 1120);
    EXPECT_FALSE(p.controls_beside);
    EXPECT_EQ(p.moves, (Rect{52, 243, 1160, 44}));
    EXPECT_EQ(p.status, (Rect{52, 1454, 1160, 56}));
    ASSERT_EQ(p.controls.size(), 3u);
    EXPECT_EQ(p.controls[0].drawn, (Rect{0, 1530, 421, 150}));
    EXPECT_EQ(p.controls[1].touch, (Rect{421, 1530, 421, 150}));
    EXPECT_EQ(p.controls[2].drawn, (Rect{842, 1530, 421, 150}));
    EXPECT_EQ(p.controls[2].touch, (Rect{842, 1530, 422, 150}));  // the pixel the division left
    EXPECT_EQ(p.controls[1].label, "Steady");
    EXPECT_EQ(p.controls[2].label, "New game");

    const Layout l = laid(1872, 1404);
    EXPECT_EQ(l.square, 135);
    EXPECT_EQ(l.board_x, 52);
    EXPECT_EQ(l.board_y, 243);
    EXPECT_TRUE(l.controls_beside);
    EXPECT_EQ(l.moves, (Rect{1172, 243, 648, 44}));
    EXPECT_EQ(l.status, (Rect{52, 1343, 1080, 56}));
    ASSERT_EQ(l.controls.size(), 3u);
    EXPECT_EQ(l.controls[0].drawn, (Rect{1172, 307, 648, 359}));
    EXPECT_EQ(l.controls[1].touch, (Rect{1172, 666, 700, 359}));
    // The heights divide as 359 each, and the last touch box adds the 20 px that remain: 1025 +
    // 379 = 1404.
    EXPECT_EQ(l.controls[2].touch, (Rect{1172, 1025, 700, 379}));  // down to the surface's edge

    const Layout promo = laid(1264, 1680, kPromotion);
    ASSERT_EQ(promo.controls.size(), 4u);
    EXPECT_EQ(promo.controls[0].label, "Queen");
    EXPECT_TRUE(promo.controls[0].active);
    EXPECT_FALSE(promo.controls[1].active);
    EXPECT_EQ(promo.controls[3].label, "Knight");
}

TEST(ChessLayout, SurfacesThatCannotHoldABoard) {
    // Sizes come in pairs on either side of a limit. A width of 504 less two 52 px margins leaves
    // 400, eight squares of 50; 500 leaves 396, which gives 49. Thirteen controls across 1264 px
    // get 97 each, under the 101 a finger needs.
    struct Case {
        int w, h;
        std::vector<int> codes;
        const char* error;  // empty: it lays out
    } cases[] = {
        {1264, 1680, {}, "a board with no controls at all is a board with no way out"},
        {600, 424, kPlay, "a 600x424 surface leaves 201 px under the title, which is not a board"},
        {600, 425, kPlay, "a 600x425 surface gives a 13 px square, which is not a board"},  // past the title test
        {500, 1680, kPlay, "a 500x1680 surface gives a 49 px square, which is not a board"},
        {504, 1680, kPlay, ""},
        {1872, 719, kPlay, ""},
        {1872, 719, kPromotion,
         "a 1872x719 surface with 4 controls gives a 1380x98 target, which is under the 101 px a finger needs"},
        {1264,
         1680,
         {6, 7, 8, 6, 7, 8, 6, 7, 8, 6, 7, 8, 6},
         "a 1264x1680 surface with 13 controls gives a 97x150 target, which is under the 101 px a finger needs"},
    };
    for (const auto& c : cases) {
        const auto l = layout(c.w, c.h, c.codes, Strength::Steady);
        if (std::string(c.error).empty()) {
            EXPECT_TRUE(l) << c.w << "x" << c.h << ": " << l.error().text();
        } else {
            ASSERT_FALSE(l) << c.w << "x" << c.h;
            EXPECT_EQ(l.error().text(), c.error);
        }
    }
}

// A new strength relabels the middle control; a waiting pawn swaps the row.
TEST(ChessLayout, StaleWhenTheGameAsksForOtherControls) {
    Game g = Game::new_game(Strength::Steady);
    const Layout l = laid(1264, 1680);
    EXPECT_FALSE(layout_stale(l, g));
    g.act(true, chessgame::kStrength);
    EXPECT_TRUE(layout_stale(l, g));
    // Laid out again from the game's own controls and strength, it is current once more.
    EXPECT_FALSE(layout_stale(*layout(1264, 1680, g.controls(), g.strength()), g));
    // White's e-pawn has captured its way to g7 and the knight has left g8, so tapping 54 (g7) and
    // then 62 (g8) leaves a promotion waiting for its piece.
    Game promo = *Game::from_save_text("version=1\nmoves=e2e4 f7f5 e4f5 g7g6 f5g6 g8f6 g6g7 a7a6\n");
    promo.act(false, 54);
    promo.act(false, 62);
    EXPECT_TRUE(layout_stale(l, promo));
}

TEST(ChessLayout, SquaresAndTheirTouchBoxes) {
    const Layout p = laid(1264, 1680);
    // a1 runs to the surface's left edge and 10 below the board; h8 to the
    // right edge and up to the top bar; e4 is its own square.
    EXPECT_EQ(square_touch_rect(p, 0), (Rect{0, 1287, 72 + 140, 150}));
    // h8 starts at 72 + 7 * 140 = 1052; its box runs from 223 down to the square's own lower edge
    // at 447.
    EXPECT_EQ(square_touch_rect(p, 63), (Rect{1052, 223, 1264 - 1052, 307 + 140 - 223}));
    EXPECT_EQ(square_touch_rect(p, 28), (Rect{632, 867, 140, 140}));
    const Layout l = laid(1872, 1404);
    // With the controls beside the board, h1 reaches only 10 px past its square, to 1142, short of
    // the controls at 1172.
    EXPECT_EQ(square_touch_rect(l, 7), (Rect{52 + 7 * 135, 243 + 7 * 135, 145, 145}));

    Game g = *Game::from_save_text("version=1\nmoves=e2e4 e7e5\n");
    g.act(false, 6);  // the knight on g1
    const auto rows = square_rows(p, g);
    ASSERT_EQ(rows.size(), 64u);
    EXPECT_EQ(rows[0].drawn, (Rect{72, 1287, 140, 140}));
    EXPECT_TRUE(rows[0].dark);
    EXPECT_FALSE(rows[1].dark);
    EXPECT_EQ(rows[4].glyph, "\u2654");
    EXPECT_EQ(rows[59].glyph, "\u265B");
    EXPECT_EQ(rows[57].glyph, "\u265E");
    EXPECT_EQ(rows[8].glyph, "\u2659");
    EXPECT_EQ(rows[28].glyph, "\u2659");
    EXPECT_EQ(rows[20].glyph, "");
    // Only the latest half-move is marked, Black's e7 (52) to e5 (36); e2 (12), where White's move
    // began, is not.
    EXPECT_TRUE(rows[52].last_move);
    EXPECT_TRUE(rows[36].last_move);
    EXPECT_FALSE(rows[12].last_move);
    EXPECT_TRUE(rows[6].selected);
    std::vector<int> targets;
    for (int j = 0; j < 64; ++j) {
        if (rows[static_cast<std::size_t>(j)].target) targets.push_back(j);
    }
    // e2 is open to the knight only because the pawn has gone to e4.
    EXPECT_EQ(targets, (std::vector<int>{12, 21, 23}));  // e2, f3, h3
    // A new game: no last move anywhere, the start position's pieces.
    g.act(true, chessgame::kNewGame);
    const auto fresh = square_rows(p, g);
    for (const auto& s : fresh) EXPECT_FALSE(s.last_move || s.selected || s.target);
    EXPECT_EQ(fresh[12].glyph, "\u2659");
}
