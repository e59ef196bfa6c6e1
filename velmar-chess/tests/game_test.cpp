/*
 * Drives a chess game through the calls a front end makes and checks what each one changes. A tap
 * or a control code goes in through act, which returns an Effect saying what the caller has to
 * pass on, while mode, selection, status text and move list are read back from the game itself.
 * The helpers start games from save text, so a test can open in the middle of a game without a
 * running engine. Engine replies are handed in as plain moves through play_engine_move. The last
 * test compares the views built from those states.
 */
#include <gtest/gtest.h>

#include "game/game.h"

using namespace velmar_chess::chessgame;
using velmar_chess::chessboard::Move;
using velmar_chess::chessboard::Piece;

namespace {

// Squares count from a1 = 0 along the ranks to h8 = 63: "e2" gives 4 + 8 * 1 = 12. The name must
// hold a file letter a to h and a rank digit 1 to 8, as nothing is checked.
int sq(const char* name) { return (name[0] - 'a') + 8 * (name[1] - '1'); }

// Save text that does not parse is reported as a test failure, and a new game stands in so that
// the test goes on without reading a missing value.
Game saved(const std::string& moves, const char* strength = "Steady") {
    auto g = Game::from_save_text(std::string("version=1\nstrength=") + strength + "\nmoves=" + moves + "\n");
    EXPECT_TRUE(g) << moves << ": " << (g ? "" : g.error().text());
    return g ? *g : Game::new_game(Strength::Steady);
}

// With false the number is a square, with true it is a control code.
Effect tap(Game& g, const char* square) { return g.act(false, sq(square)); }

// The text must parse, since the result is dereferenced unchecked.
Effect moved(const char* text) { return {.kind = Effect::Kind::Moved, .move = *Move::parse(text)}; }

}  // namespace

TEST(ChessGame, TapsSelectMoveAndClear) {
    Game g = Game::new_game(Strength::Gentle);
    EXPECT_EQ(g.status_text(), "Your move.");
    EXPECT_EQ(tap(g, "e2"), Effect{});
    EXPECT_EQ(g.selected(), sq("e2"));
    // Compared in order, lowest square first: e3 is 20, e4 is 28.
    EXPECT_EQ(g.targets(), (std::vector<int>{sq("e3"), sq("e4")}));
    // Another White piece takes the selection; a square it cannot reach and
    // without a White piece clears it; so do Black pieces and empty squares.
    tap(g, "g1");
    EXPECT_EQ(g.selected(), sq("g1"));
    tap(g, "g4");
    EXPECT_FALSE(g.selected());
    tap(g, "e7");
    EXPECT_FALSE(g.selected());
    tap(g, "e2");
    tap(g, "e2");
    // A second tap on the selected piece keeps it selected; it is no toggle.
    EXPECT_EQ(g.selected(), sq("e2"));

    EXPECT_EQ(tap(g, "e4"), moved("e2e4"));
    EXPECT_EQ(g.mode(), Mode::Thinking);
    EXPECT_EQ(g.status_text(), "Thinking.");
    EXPECT_EQ(g.sans(), std::vector<std::string>{"e4"});
    // Nothing is touched while the engine thinks, Undo included.
    EXPECT_EQ(tap(g, "d2"), Effect{});
    EXPECT_FALSE(g.selected());
    EXPECT_EQ(g.act(true, kUndo), Effect{});
    EXPECT_EQ(g.moves().size(), 1u);

    // A refused move leaves the game still waiting, so the legal one after it is taken.
    EXPECT_FALSE(g.play_engine_move(*Move::parse("e7e4")));  // not legal
    EXPECT_TRUE(g.play_engine_move(*Move::parse("e7e5")));
    EXPECT_EQ(g.mode(), Mode::Idle);
    EXPECT_FALSE(g.play_engine_move(*Move::parse("d7d5")));  // White is to move
    EXPECT_EQ(g.move_list(), "1. e4 e5");

    // A tap on a square while Black is to move only clears.
    Game resumed = saved("e2e4");
    EXPECT_EQ(resumed.status_text(), "Black to move.");
    resumed.act(false, sq("d2"));
    EXPECT_FALSE(resumed.selected());
    // The engine's move is taken in any mode.
    EXPECT_TRUE(resumed.play_engine_move(*Move::parse("c7c5")));
}

TEST(ChessGame, PromotionWaitsForItsPiece) {
    Game g = saved("e2e4 f7f5 e4f5 g7g6 f5g6 g8f6 g6g7 a7a6");
    tap(g, "g7");
    // Four promotions to a square list it once.
    EXPECT_EQ(g.targets(), (std::vector<int>{sq("f8"), sq("g8"), sq("h8")}));
    // The effect stays empty until the piece is chosen, so there is no half-finished move for the
    // caller to send.
    EXPECT_EQ(tap(g, "g8"), Effect{});
    EXPECT_EQ(g.mode(), Mode::PromotionPending);
    EXPECT_EQ(g.status_text(), "The pawn is through. What does it become?");
    EXPECT_EQ(g.controls(), (std::vector<int>{kQueen, kRook, kBishop, kKnight}));
    // Taps and other controls wait too.
    EXPECT_EQ(tap(g, "e1"), Effect{});
    EXPECT_EQ(g.act(true, kKnight), moved("g7g8n"));
    EXPECT_EQ(g.sans().back(), "g8=N");
    EXPECT_EQ(g.controls(), (std::vector<int>{kUndo, kStrength, kNewGame}));

    // Undo drops a pending promotion.
    Game again = saved("e2e4 f7f5 e4f5 g7g6 f5g6 g8f6 g6g7 a7a6");
    tap(again, "g7");
    tap(again, "h8");
    EXPECT_EQ(again.mode(), Mode::PromotionPending);
    // The pawn's step to h8 was never played, so the two half-moves taken back are a7a6 and g6g7.
    EXPECT_EQ(again.act(true, kUndo), (Effect{.kind = Effect::Kind::TookBack, .count = 2}));
    EXPECT_EQ(again.mode(), Mode::Idle);
    // Promotion codes outside a promotion do nothing.
    EXPECT_EQ(again.act(true, kQueen), Effect{});
}

TEST(ChessGame, UndoStrengthAndNewGame) {
    Game one = saved("e2e4");
    EXPECT_EQ(one.act(true, kUndo), (Effect{.kind = Effect::Kind::TookBack, .count = 1}));
    EXPECT_TRUE(one.moves().empty());
    EXPECT_EQ(one.act(true, kUndo), Effect{});

    // Resumed with the user's move last: that move and the engine's before it.
    Game three = saved("e2e4 e7e5 g1f3");
    EXPECT_EQ(three.act(true, kUndo), (Effect{.kind = Effect::Kind::TookBack, .count = 2}));
    EXPECT_EQ(three.moves().size(), 1u);
    // The whole position comes back, en passant square e3 included, though no Black pawn stands
    // ready to take there.
    EXPECT_EQ(three.current().to_fen(), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");

    Game g = saved("e2e4 e7e5", "Hard");
    tap(g, "g1");
    tap(g, "f3");
    ASSERT_EQ(g.mode(), Mode::Thinking);
    // Unlike Undo, this control works while the engine is thinking. The strengths go round: Hard,
    // Gentle, Steady.
    EXPECT_EQ(g.act(true, kStrength), (Effect{.kind = Effect::Kind::StrengthChanged, .strength = Strength::Gentle}));
    EXPECT_EQ(g.act(true, kStrength).strength, Strength::Steady);
    EXPECT_EQ(g.act(true, kNewGame), Effect{.kind = Effect::Kind::NewGame});
    EXPECT_EQ(g.mode(), Mode::Idle);
    EXPECT_TRUE(g.moves().empty());
    // A new game keeps the strength last chosen, not the Hard it was loaded with.
    EXPECT_EQ(g.strength(), Strength::Steady);
    EXPECT_EQ(g.current(), velmar_chess::chessboard::Board::start());
}

TEST(ChessGame, AMoveThatEndsTheGameIsNotSentToTheEngine) {
    Game g = saved("e2e4 e7e5 f1c4 b8c6 d1h5 g8f6");
    tap(g, "h5");
    // The mating move is played and recorded, yet the effect is empty, so the caller has to look
    // at the status to learn that the game ended.
    EXPECT_EQ(tap(g, "f7"), Effect{});
    EXPECT_EQ(g.mode(), Mode::Idle);
    EXPECT_EQ(g.status_text(), "Checkmate. White wins.");
    EXPECT_EQ(g.sans().back(), "Qxf7#");
    tap(g, "e1");
    EXPECT_FALSE(g.selected());  // the game is over

    EXPECT_EQ(saved("f2f3 e7e5 g2g4 d8h4").status_text(), "Checkmate. Black wins.");
    Game check = saved("e2e4 f7f6 d1h5");
    EXPECT_EQ(check.status_text(), "Check.");
    check.play_engine_move(*Move::parse("g7g6"));
    tap(check, "h5");
    tap(check, "g6");
    // The queen on g6 checks along f7 to e8, but h7 can take it, so the game goes on and both
    // texts show.
    EXPECT_EQ(check.status_text(), "Check. Thinking.");
    check.stop_waiting();
    EXPECT_EQ(check.status_text(), "Check.");
}

TEST(ChessGame, MovesLineShowsTheLastSix) {
    std::string moves;
    // Ten rounds of four half-moves make 20 full moves, so the last six are 15 to 20. Loading
    // accepts the repeated positions and the trailing space.
    for (int i = 0; i < 10; ++i) moves += "g1f3 g8f6 f3g1 f6g8 ";
    const Game g = saved(moves);
    EXPECT_EQ(g.move_list(), "15. Nf3 Nf6   16. Ng1 Ng8   17. Nf3 Nf6   18. Ng1 Ng8   19. Nf3 Nf6   20. Ng1 Ng8");
    EXPECT_EQ(saved("e2e4 e7e5 g1f3").move_list(), "1. e4 e5   2. Nf3");
    EXPECT_EQ(Game::new_game(Strength::Steady).move_list(), "");
}

TEST(ChessGame, ViewAndItsComparison) {
    const std::vector<ControlFace> faces = {{"Undo", kUndo}, {"Steady", kStrength}, {"New game", kNewGame}};
    Game g = Game::new_game(Strength::Steady);
    const View start = g.view(faces, -1);
    EXPECT_EQ(start.labels, (std::vector<std::string>{"Undo", "Steady", "New game"}));
    EXPECT_EQ(start.queen_flags, (std::vector<bool>{false, false, false}));
    EXPECT_EQ(start.last_from, -1);
    EXPECT_EQ(View::compare(start, g.view(faces, -1)), 0);
    EXPECT_EQ(View::compare(start, g.view(faces, 1)), 1);  // a control shown pressed

    tap(g, "e2");
    const View picked = g.view(faces, -1);
    EXPECT_EQ(picked.selected, sq("e2"));
    EXPECT_EQ(View::compare(start, picked), 1);
    tap(g, "e4");
    g.play_engine_move(*Move::parse("e7e5"));
    const View played = g.view(faces, -1);
    // The marked move is the latest half-move, here the engine's reply.
    EXPECT_EQ(played.last_from, sq("e7"));
    EXPECT_EQ(played.last_to, sq("e5"));
    EXPECT_EQ(played.status, "Your move.");
    EXPECT_EQ(played.moves_line, "1. e4 e5");

    // Back at the start position: a full-quality repaint; staying there: none.
    g.act(true, kNewGame);
    const View fresh = g.view(faces, -1);
    EXPECT_EQ(View::compare(played, fresh), 2);
    EXPECT_EQ(View::compare(fresh, fresh), 0);
    g.act(true, kStrength);
    const std::vector<ControlFace> queen = {{"Queen", kQueen}, {"Rook", kRook}};
    // The flag follows the control's code, not the mode: no promotion is pending here.
    EXPECT_EQ(g.view(queen, -1).queen_flags, (std::vector<bool>{true, false}));
}
