/*
 * Pins down the text forms the board code reads and writes: FEN positions, and moves such as e2e4.
 * Positions go through Board::from_fen and back out through to_fen, then malformed ones are
 * matched to the exact sentence they produce. Moves go through Move::parse and to_text in the same
 * way. Both rest on one numbering of squares, from a1 = 0 along the rank to h8 = 63. The tests
 * share no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include "game/board.h"

using namespace velmar_chess::chessboard;

TEST(ChessFen, RoundTripsAndDefaults) {
    // The output is compared letter for letter, so these must be in the form to_fen writes: six
    // fields, rights in KQkq order. The last one has no kings, which the reader accepts.
    for (const char* fen : {
             "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
             "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
             "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2",
             "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 b - - 17 65535",
             "8/8/8/8/8/8/8/8 w - - 0 1",
         }) {
        const auto b = Board::from_fen(fen);
        ASSERT_TRUE(b) << fen << ": " << b.error().text();
        EXPECT_EQ(b->to_fen(), fen);
    }
    EXPECT_EQ(Board::start().to_fen(), kStartFen);

    // The placement alone: White to move, nothing else.
    const auto bare = Board::from_fen(" \trnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR\u3000");
    // Trimming covers the wide space U+3000 at the end as well as the ASCII blank and tab in
    // front.
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->to_fen(), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1");

    // Fields past the sixth are ignored; the counters fall back rather than fail.
    struct Counter {
        const char* fields;
        int half, full;
    } counters[] = {{"0 1 extra", 0, 1}, {"abc 5", 0, 5}, {"+7 0", 7, 1}, {"65535 70000", 65535, 1},
                    {"65536 +", 0, 1},   {"-1 -3", 0, 1}, {"12", 12, 1}};
    // The two counters fall back separately: "abc 5" gives 0 and 5. Too large a number becomes the
    // default, neither clamped nor wrapped: 70000 gives 1, not 65535 or 4464. A full-move number
    // of 0 also becomes 1.
    for (const auto& c : counters) {
        const auto b = Board::from_fen(std::string("8/8/8/8/8/8/8/8 b - - ") + c.fields);
        ASSERT_TRUE(b) << c.fields;
        EXPECT_EQ(b->halfmove_clock, c.half) << c.fields;
        EXPECT_EQ(b->fullmove_number, c.full) << c.fields;
    }
}

TEST(ChessFen, EachFaultHasItsSentence) {
    struct Case {
        const char* fen;
        const char* error;
    } cases[] = {
        {"", "a FEN with nothing in it"},
        {"   \n ", "a FEN with nothing in it"},
        {"8/8/8/8/8/8/8/7", "that FEN does not describe all 64 squares"},
        {"8/8/8/8/8/8/8", "that FEN does not describe all 64 squares"},
        {"8/ppppppp/8/8/8/8/8/8", "rank 7 of that FEN has 7 files, not 8"},
        {"54/8/8/8/8/8/8/8", "rank 8 of that FEN has 9 files, not 8"},
        {"8/8/8/8/8/8/8/8/8", "that FEN has more than 8 ranks in it"},
        {"8p/8/8/8/8/8/8/8", "that FEN puts a piece off the board"},
        {"7x/8/8/8/8/8/8/8", "x is not a piece any FEN spells"},
        {"0/8/8/8/8/8/8/8", "0 is not a piece any FEN spells"},
        {"9/8/8/8/8/8/8/8", "9 is not a piece any FEN spells"},
        {"♔7/8/8/8/8/8/8/8", "♔ is not a piece any FEN spells"},
        {"8/8/8/8/8/8/8/8 white", "white is not a side to move"},
        {"8/8/8/8/8/8/8/8 W", "W is not a side to move"},
        {"8/8/8/8/8/8/8/8 w KX", "X is not a castling right"},
        {"8/8/8/8/8/8/8/8 w K-", "- is not a castling right"},
        {"8/8/8/8/8/8/8/8 w - E3", "E3 is not a square"},
        {"8/8/8/8/8/8/8/8 w - e9", "e9 is not a square"},
        {"8/8/8/8/8/8/8/8 w - e33", "e33 is not a square"},
        // The first fault wins.
        {"8/8/8/8/8/8/8/8 x Y z9", "x is not a side to move"},
    };
    // A short rank is named when a slash ends it, but a short last rank is reported as missing
    // squares. Digits may overshoot until the rank is counted, 5 + 4 = 9, while a piece after
    // eight files fails at once. A bad character is quoted whole, even one of several bytes.
    for (const auto& c : cases) {
        const auto b = Board::from_fen(c.fen);
        ASSERT_FALSE(b) << c.fen;
        EXPECT_EQ(b.error().text(), c.error) << c.fen;
    }
    // Repeated rights are harmless; nothing is checked against the pieces.
    const auto odd = Board::from_fen("8/8/8/8/8/8/8/PPPPPPPP w KKqk a3");
    // KKqk comes back as Kkq, without the duplicate and in the fixed order. The a3 square survives
    // though no pawn stands near it.
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->to_fen(), "8/8/8/8/8/8/8/PPPPPPPP w Kkq a3 0 1");
}

TEST(ChessMoveText, ParseAndWrite) {
    const auto e2e4 = Move::parse("e2e4");
    ASSERT_TRUE(e2e4);
    // A square is rank * 8 + file, both from 0: e2 is 1 * 8 + 4 = 12 and e4 is 3 * 8 + 4 = 28.
    EXPECT_EQ(e2e4->from, 12);
    EXPECT_EQ(e2e4->to, 28);
    EXPECT_FALSE(e2e4->promotion);
    const auto corner = Move::parse("a1h8");
    ASSERT_TRUE(corner);
    EXPECT_EQ(corner->from, 0);
    EXPECT_EQ(corner->to, 63);

    for (const char* text : {"e7e8Q", "e7e8q"}) {
        const auto m = Move::parse(text);
        ASSERT_TRUE(m) << text;
        EXPECT_EQ(m->promotion, Piece::Queen);
        EXPECT_EQ(m->to_text(), "e7e8q");
    }
    // Unlike a FEN, a move is not trimmed, so the trailing blank fails. Both texts with an é are
    // five bytes long, the length of a promotion, so the length alone cannot reject them.
    for (const char* text : {"e7e8k", "e7e8p", "e2e4 ", "e2e", "i2i4", "e0e1", "e2e4qq", "", "é2e4", "e2e\xc3\xa9"}) {
        EXPECT_FALSE(Move::parse(text)) << text;
    }
    EXPECT_EQ((Move{52, 60, Piece::Knight}).to_text(), "e7e8n");
    // Writing does not ask whether the move could promote: b2 to a1 is no straight pawn step, yet
    // the letter is added.
    EXPECT_EQ((Move{9, 0, Piece::Knight}).to_text(), "b2a1n");
    EXPECT_NE((Move{52, 60, std::nullopt}), (Move{52, 60, Piece::Queen}));

    EXPECT_EQ(square_name(0), "a1");
    EXPECT_EQ(square_name(60), "e8");
    EXPECT_EQ(square_name(63), "h8");
    EXPECT_EQ(piece_from_letter('N'), Piece::Knight);
    EXPECT_FALSE(piece_from_letter('x'));
    EXPECT_EQ(fen_letter(Colour::Black, Piece::Queen), 'q');
}
