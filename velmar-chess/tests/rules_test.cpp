/*
 * Holds the app's chess rules to known answers and to a second, independent generator. Most tests
 * are tables: a position is read from FEN, a question is put to the board, and the answer is
 * compared as text, a count or a status. Move counts to a fixed depth exercise generation and
 * apply together, while the smaller tables single out castling, clocks, game endings and SAN. The
 * last test plays random games and compares the app with the reference at each position, which
 * reaches combinations the tables do not list.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "game/board.h"
#include "reference_rules.h"

using namespace velmar_chess::chessboard;

namespace {

// A position that will not parse is reported and replaced by a default board, so the rest of the
// table still runs. The error is read only when there is one.
Board fen(const char* text) {
    auto b = Board::from_fen(text);
    EXPECT_TRUE(b) << text << ": " << (b ? "" : b.error().text());
    return b ? *b : Board{};
}

// The text must be a well-formed move, as the result is used unchecked. It need not be legal in
// any position.
Move mv(const char* text) { return *Move::parse(text); }

// Keeps the order of the moves, which GenerationOrder relies on. As text, a mismatch prints
// readable moves.
std::vector<std::string> texts(const std::vector<Move>& moves) {
    std::vector<std::string> out;
    for (const Move& m : moves) out.push_back(m.to_text());
    return out;
}

// Counts the move sequences of exactly `depth` half-moves. From the start, 20 first moves with 20
// replies each give 400 at depth 2.
std::uint64_t perft(const Board& b, int depth) {
    if (depth == 0) return 1;
    const auto moves = b.legal_moves();
    // The last level counts moves without playing them. The total is the same as going on to depth
    // 0, and it saves one apply for each final move.
    if (depth == 1) return moves.size();
    std::uint64_t n = 0;
    for (const Move& m : moves) n += perft(b.apply(m), depth - 1);
    return n;
}

}  // namespace

// Published node counts of well-known test positions.
TEST(ChessRules, PerftMatchesThePublishedCounts) {
    struct Case {
        const char* fen;
        std::vector<std::uint64_t> counts;  // depth 1, 2, ...
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", {20, 400, 8902, 197281}},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", {48, 2039, 97862}},
        {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", {14, 191, 2812, 43238}},
        {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", {6, 264, 9467}},
        {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", {44, 1486, 62379}},
    };
    for (const auto& c : cases) {
        const Board b = fen(c.fen);
        // Entry d holds the count for depth d + 1. Each depth is checked separately, so the
        // shallowest failure shows how few moves are needed to reach the mistake.
        for (std::size_t d = 0; d < c.counts.size(); ++d) {
            EXPECT_EQ(perft(b, static_cast<int>(d + 1)), c.counts[d]) << c.fen << " depth " << d + 1;
        }
    }
}

TEST(ChessRules, GenerationOrder) {
    // Compared unsorted on purpose: the same moves in another order fail here.
    EXPECT_EQ(
        texts(Board::start().legal_moves()),
        (std::vector<std::string>{"b1c3", "b1a3", "g1h3", "g1f3", "a2a3", "a2a4", "b2b3", "b2b4", "c2c3", "c2c4",
                                  "d2d3", "d2d4", "e2e3", "e2e4", "f2f3", "f2f4", "g2g3", "g2g4", "h2h3", "h2h4"}));
    // Pushes with their four promotions, then captures toward the lower file,
    // then the higher.
    const Board seventh = fen("3rkr2/4P3/8/8/8/8/8/K7 w - - 0 1");
    // Square 52 is e7. The king on e8 blocks the push, leaving the two captures with four
    // promotions each; the next position empties e8 and the push comes first.
    EXPECT_EQ(texts(seventh.moves_from(52)),
              (std::vector<std::string>{"e7d8q", "e7d8r", "e7d8b", "e7d8n", "e7f8q", "e7f8r", "e7f8b", "e7f8n"}));
    const Board open = fen("3r1r2/4P3/8/8/8/8/8/K6k w - - 0 1");
    EXPECT_EQ(texts(open.moves_from(52)),
              (std::vector<std::string>{"e7e8q", "e7e8r", "e7e8b", "e7e8n", "e7d8q", "e7d8r", "e7d8b", "e7d8n", "e7f8q",
                                        "e7f8r", "e7f8b", "e7f8n"}));
    // A pawn move to the last rank is legal only with its promotion piece named.
    EXPECT_FALSE(open.is_legal(mv("e7e8")));
    EXPECT_TRUE(open.is_legal(mv("e7e8n")));
}

TEST(ChessRules, Castling) {
    // The two flags say whether White may play e1g1 and e1c1. Most rows change one condition, so a
    // failure points at the rule that broke.
    struct Case {
        const char* fen;
        bool king_side, queen_side;
    } cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", true, true},
        {"r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1", false, false},
        {"4k3/8/8/8/8/8/8/R3K2R w Kq - 0 1", true, false},
        {"4k3/8/8/8/4r3/8/8/R3K2R w KQ - 0 1", false, false},  // in check
        {"4k3/8/8/8/5r2/8/8/R3K2R w KQ - 0 1", false, true},   // f1 attacked
        {"4k3/8/8/8/6r1/8/8/R3K2R w KQ - 0 1", false, true},   // g1 attacked
        {"4k3/8/8/8/3r4/8/8/R3K2R w KQ - 0 1", true, false},   // d1 attacked
        {"4k3/8/8/8/2r5/8/8/R3K2R w KQ - 0 1", true, false},   // c1 attacked
        {"4k3/8/8/8/1r6/8/8/R3K2R w KQ - 0 1", true, true},    // only b1 attacked
        {"4k3/8/8/8/8/8/8/RN2K1NR w KQ - 0 1", false, false},  // b1 and g1 occupied
        {"4k3/8/8/8/8/8/8/4K3 w KQ - 0 1", true, true},        // no rooks: the rights vouch for them
    };
    for (const auto& c : cases) {
        const Board b = fen(c.fen);
        EXPECT_EQ(b.is_legal(mv("e1g1")), c.king_side) << c.fen;
        EXPECT_EQ(b.is_legal(mv("e1c1")), c.queen_side) << c.fen;
    }
    // Black's queen side: the rook goes from a8 to d8 and both of Black's rights go, while White's
    // stay. The half-move clock goes from 3 to 4, with no pawn moved and nothing taken, and the
    // move number from 9 to 10 because Black has moved.
    const Board castled = fen("r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 3 9").apply(mv("e8c8"));
    EXPECT_EQ(castled.to_fen(), "2kr3r/8/8/8/8/8/8/R3K2R w KQ - 4 10");
}

TEST(ChessRules, WhatAMoveDoes) {
    struct Case {
        const char* before;
        const char* move;
        const char* after;
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e2e4",
         "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"},
        // Taking the rook on h8 ends Black's king side.
        {"r3k2r/6P1/8/8/8/8/8/R3K2R w KQkq - 5 20", "g7h8q", "r3k2Q/8/8/8/8/8/8/R3K2R b KQq - 0 20"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 5 20", "a1a2", "r3k2r/8/8/8/8/8/R7/4K2R b Kkq - 6 20"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 5 20", "e1f1", "r3k2r/8/8/8/8/8/8/R4K1R b kq - 6 20"},
        // En passant takes the pawn behind the square.
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 30", "e5d6", "4k3/8/3P4/8/8/8/8/4K3 b - - 0 30"},
        {"4k3/8/8/8/3Pp3/8/8/4K3 b - d3 0 30", "e4d3", "4k3/8/8/8/8/3p4/8/4K3 w - - 0 31"},
        // The clocks stop at their largest value rather than wrap.
        {"4k3/8/8/8/8/8/8/4K1N1 b - - 65535 65535", "e8d8", "3k4/8/8/8/8/8/8/4K1N1 w - - 65535 65535"},
    };
    for (const auto& c : cases) {
        // Comparing whole FEN strings checks placement, side to move, rights, en passant square
        // and both clocks at once. The first row expects e3 after e2e4 although no black pawn
        // could take there.
        EXPECT_EQ(fen(c.before).apply(mv(c.move)).to_fen(), c.after) << c.before << " " << c.move;
    }
    // An empty from square changes nothing.
    const Board start = Board::start();
    // The whole board is compared, so it must still be White's turn as well.
    EXPECT_EQ(start.apply(mv("e4e5")), start);
}

TEST(ChessRules, Status) {
    // The rows also fix which status wins when two could apply. The board with no pieces is a
    // stalemate: there is no move to make and no king in check.
    struct Case {
        const char* fen;
        Status status;
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", Status::Playing},
        {"rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3", Status::Checkmate},
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", Status::Stalemate},
        {"8/8/8/8/8/8/8/8 w - - 0 1", Status::Stalemate},
        {"4k3/8/8/8/8/8/3PPP2/4K2r w - - 0 1", Status::Checkmate},
        {"4k3/8/8/8/8/8/8/R3K3 w - - 100 80", Status::FiftyMoves},
        {"R3k3/8/4K3/8/8/8/8/8 b - - 100 80", Status::Checkmate},  // mate outranks the fifty moves
        {"4k3/8/8/8/8/8/8/4KN2 w - - 0 1", Status::InsufficientMaterial},
        {"4k3/8/8/8/8/8/8/4KB2 b - - 0 1", Status::InsufficientMaterial},
        {"4kb2/8/8/8/8/8/8/4KB2 w - - 0 1", Status::Playing},
        {"4k3/8/8/8/8/8/8/4K2P w - - 0 1", Status::Playing},
        {"4k3/8/8/8/8/8/8/4R1K1 b - - 0 1", Status::Check},
    };
    for (const auto& c : cases) EXPECT_EQ(fen(c.fen).status(), c.status) << c.fen;
    // Without a white king White is not in check, even with a black rook on the board.
    EXPECT_FALSE(fen("8/8/8/8/8/8/8/r7 w - - 0 1").in_check(Colour::White));
}

// SAN names the from square only as far as needed. The file is enough for Nbd2; rooks sharing the
// a-file need the rank, R1a3; h4e1 needs both, because another queen shares its rank and a third
// its file. In the last row the bishop on e1 cannot reach g4, so Bxg4 needs neither.
TEST(ChessRules, San) {
    struct Case {
        const char* fen;
        const char* move;
        const char* san;
    } cases[] = {
        {"4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", "b1d2", "Nbd2"},
        {"4k3/8/8/R7/8/8/8/R3K3 w - - 0 1", "a1a3", "R1a3"},
        {"1k6/8/8/8/4Q2Q/8/8/K6Q w - - 0 1", "h4e1", "Qh4e1"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2", "e5d6", "exd6"},
        {"3k4/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8q", "e8=Q+"},
        {"r3k3/8/8/8/8/8/2P1P3/2PKP3 b q - 0 1", "e8c8", "O-O-O#"},
        {"4k3/8/8/8/8/8/PPPPP3/R3K3 b - - 0 1", "e8d8", "Kd8"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "g1f3", "Nf3"},
        {"rnbqkbnr/ppp2ppp/8/3pp3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 0 3", "e4d5", "exd5"},
        {"rnbqkbnr/pppp1ppp/8/4p3/6P1/5P2/PPPPP2P/RNBQKBNR b KQkq - 0 2", "d8h4", "Qh4#"},
        {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "e1g1", "O-O"},
        {"3k4/8/8/8/8/8/8/R3K3 w Q - 0 1", "e1c1", "O-O-O+"},
        {"k7/8/8/8/8/8/1N6/4K2N w - - 0 1", "h1g3", "Ng3"},
        {"k7/8/8/8/8/8/8/N1N1K3 w - - 0 1", "a1b3", "Nab3"},
        {"4k3/8/8/8/6b1/8/4B3/3KB3 w - - 0 1", "e2g4", "Bxg4"},
    };
    for (const auto& c : cases) EXPECT_EQ(fen(c.fen).san(mv(c.move)), c.san) << c.fen << " " << c.move;
    EXPECT_EQ(fen("k7/8/1K6/8/8/8/8/7Q w - - 0 1").san(mv("h1h8")), "Qh8#");
    // A check that leaves too little to mate is a draw, and carries no mark.
    EXPECT_EQ(fen("k7/8/8/3N4/8/8/8/K7 w - - 0 1").san(mv("d5c7")), "Nc7");
    // Nothing on the from square: the coordinate text.
    EXPECT_EQ(Board::start().san(mv("e4e5")), "e4e5");
}

// The app's rules against the plainly written ones, position by position,
// over many random games: the same legal moves, the same judgement, the
// same position after each move.
TEST(ChessRules, AgreeWithASecondGeneratorOverRandomGames) {
    // A fixed seed makes every run play the same games, so a failure can be repeated. The
    // remainder below picks the move because the standard fixes this generator's output, but not
    // that of its distributions.
    std::mt19937 random(20261218);
    int positions = 0;
    for (int game = 0; game < 150; ++game) {
        Board b = Board::start();
        for (int ply = 0; ply < 160; ++ply) {
            auto ours = texts(b.legal_moves());
            auto theirs = texts(reference::legal(b));
            // The two generators list moves in different orders, and only the set of moves has to
            // agree.
            std::sort(ours.begin(), ours.end());
            std::sort(theirs.begin(), theirs.end());
            // ASSERT ends the test at the first difference, since a game carried on from a
            // disputed position would prove nothing. The FEN printed is enough to set that
            // position up again.
            ASSERT_EQ(ours, theirs) << b.to_fen();
            ASSERT_EQ(b.status(), reference::judge(b)) << b.to_fen();
            ++positions;
            const auto moves = b.legal_moves();
            // The status was compared above, so finished positions are judged before the game
            // stops. The check for no moves also keeps the remainder below from dividing by zero.
            if (moves.empty() || (b.status() != Status::Playing && b.status() != Status::Check)) break;
            const Move m = moves[random() % moves.size()];
            // make() needs a piece on the from square, which a move from the legal list has.
            ASSERT_EQ(b.apply(m), reference::make(b, m)) << b.to_fen() << " " << m.to_text();
            // Writing the position out and reading it back must lose nothing that board equality
            // looks at.
            ASSERT_EQ(Board::from_fen(b.to_fen()).value(), b);
            b = b.apply(m);
        }
    }
    // Guards against the test passing on too little. At most 150 * 160 = 24000 positions are
    // possible, and passing 10000 takes an average of about 67 a game, so games that broke off
    // early would show up here.
    EXPECT_GT(positions, 10000);
}
