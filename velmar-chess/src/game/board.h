// The chess position as a plain value, its text forms (square names, the
// coordinate text of a move, FEN) and the laws of movement on it.
//
// Squares are numbered a1 = 0 … h8 = 63 (file + 8 × rank); every walk over
// the board runs from a1 upward, so the order of generated moves is fixed
// and the same on every run. Everything here is a pure function of a Board:
// the game keeps one per position played and copies them freely.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvell_platform/error.h"

namespace velmar_chess::chessboard {

using orvell_platform::Result;

enum class Colour : std::uint8_t { White = 0, Black = 1 };
enum class Piece : std::uint8_t { Pawn = 0, Knight = 1, Bishop = 2, Rook = 3, Queen = 4, King = 5 };

constexpr Colour opponent(Colour c) { return static_cast<Colour>(static_cast<int>(c) ^ 1); }

struct Placed {
    Colour colour;
    Piece piece;
    bool operator==(const Placed&) const = default;
};

// Castling rights, as the FEN letters K, Q, k, q.
inline constexpr std::uint8_t kWhiteKingSide = 1;
inline constexpr std::uint8_t kWhiteQueenSide = 2;
inline constexpr std::uint8_t kBlackKingSide = 4;
inline constexpr std::uint8_t kBlackQueenSide = 8;

// The judgement of a position, in this order.
enum class Status : std::uint8_t { Playing, Check, Checkmate, Stalemate, FiftyMoves, InsufficientMaterial };

struct Move {
    std::uint8_t from = 0;
    std::uint8_t to = 0;
    std::optional<Piece> promotion = {};

    // Compared whole: e7e8 and e7e8q are different moves.
    bool operator==(const Move&) const = default;

    // From name, to name and the lower-case promotion letter: e2e4, e7e8q.
    // The text the engine and the saved game take.
    std::string to_text() const;
    // The coordinate text back; none for anything that is not four or five
    // ASCII bytes naming two squares and, fifth, a piece a pawn becomes.
    // No position is consulted: a1h8 parses.
    static std::optional<Move> parse(std::string_view text);
};

struct Board {
    std::optional<std::uint8_t> en_passant = {};
    std::array<std::optional<Placed>, 64> squares = {};
    std::uint16_t halfmove_clock = 0;
    std::uint16_t fullmove_number = 1;
    Colour side_to_move = Colour::White;
    std::uint8_t castling = 0;

    bool operator==(const Board&) const = default;

    static Board start();
    // Any text; the first error of the parse is returned as a sentence.
    static Result<Board> from_fen(std::string_view text);
    std::string to_fen() const;

    bool attacked(int square, Colour by) const;
    // A side without a king is never in check.
    bool in_check(Colour colour) const;
    // In generation order: squares from a1 up, each piece's moves in its
    // direction tables' order, promotions Queen, Rook, Bishop, Knight.
    std::vector<Move> legal_moves() const;
    std::vector<Move> moves_from(int square) const;
    bool is_legal(const Move& move) const;
    // The position after a move the caller knows to be legal; nothing is
    // checked here.
    Board apply(const Move& move) const;
    Status status() const;
    // The move in standard algebraic notation, for this position (before
    // the move).
    std::string san(const Move& move) const;
};

// "a1" … "h8".
std::string square_name(int square);
// p n b r q k in either ASCII case; none for anything else.
std::optional<Piece> piece_from_letter(char32_t letter);
// P N B R Q K for White, lower case for Black.
char fen_letter(Colour colour, Piece piece);

inline constexpr std::string_view kStartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

}  // namespace velmar_chess::chessboard
