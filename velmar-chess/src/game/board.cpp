// Square names, coordinate moves and FEN.
#include <cstdio>
#include <cstdlib>

#include "game/board.h"
#include "orvell_platform/number.h"
#include "orvell_platform/text.h"

namespace velmar_chess::chessboard {

namespace text = orvell_platform::text;
using orvell_platform::Error;

namespace {

std::string utf8(char32_t c) {
    std::string s;
    text::append_utf8(s, c);
    return s;
}

// The result converts to the Result of the calling function, so every check in from_fen can return
// its sentence directly. The first failed check ends the parse.
auto refuse(std::string sentence) { return orvell_platform::fail(Error::invalid_data(std::move(sentence))); }

// The fields of a FEN: runs of Unicode white space separate them.
std::vector<std::string_view> fields_of(std::string_view s) {
    // The views point into the caller's text, so they are valid only while that text lives.
    // `start` is npos between fields and otherwise holds the byte where the current field began.
    std::vector<std::string_view> out;
    std::size_t i = 0, start = std::string_view::npos;
    while (i < s.size()) {
        // decode_utf8 moves `i` past the character, so its first byte is kept here to end a field
        // before the space rather than after it.
        const std::size_t at = i;
        const char32_t c = text::decode_utf8(s, i);
        if (text::is_unicode_space(c)) {
            // Only an open run is closed, so leading or doubled spaces give no empty fields: "w
            // -" yields "w" and "-".
            if (start != std::string_view::npos) out.push_back(s.substr(start, at - start));
            start = std::string_view::npos;
        } else if (start == std::string_view::npos) {
            start = at;
        }
    }
    if (start != std::string_view::npos) out.push_back(s.substr(start));
    return out;
}

}  // namespace

std::string square_name(int square) {
    // Expects 0 to 63 and checks nothing. Square 28 is file 28 % 8 = 4 and rank index 28 / 8 = 3,
    // hence "e4".
    return {static_cast<char>('a' + square % 8), static_cast<char>('1' + square / 8)};
}

std::optional<Piece> piece_from_letter(char32_t letter) {
    // Only ASCII capitals are folded. The letter stays a full code point, so a character outside
    // ASCII cannot be cut down to a piece letter.
    if (letter >= 'A' && letter <= 'Z') letter += 'a' - 'A';
    switch (letter) {
        case 'p':
            return Piece::Pawn;
        case 'n':
            return Piece::Knight;
        case 'b':
            return Piece::Bishop;
        case 'r':
            return Piece::Rook;
        case 'q':
            return Piece::Queen;
        case 'k':
            return Piece::King;
        default:
            return std::nullopt;
    }
}

char fen_letter(Colour colour, Piece piece) {
    static constexpr char kWhite[] = "PNBRQK";
    static constexpr char kBlack[] = "pnbrqk";
    // The piece's enum value is the index, so both strings must keep the order of Piece: Knight =
    // 1 gives N or n.
    return (colour == Colour::White ? kWhite : kBlack)[static_cast<int>(piece)];
}

std::string Move::to_text() const {
    std::string s = square_name(from) + square_name(to);
    // Black is passed for its lower-case letters, whichever side is moving.
    if (promotion) s += fen_letter(Colour::Black, *promotion);
    return s;
}

std::optional<Move> Move::parse(std::string_view t) {
    // The length is settled first because the checks below index the first four bytes directly.
    if (t.size() != 4 && t.size() != 5) return std::nullopt;
    for (char c : t) {
        if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
    }
    auto file_ok = [](char c) { return c >= 'a' && c <= 'h'; };
    auto rank_ok = [](char c) { return c >= '1' && c <= '8'; };
    if (!file_ok(t[0]) || !rank_ok(t[1]) || !file_ok(t[2]) || !rank_ok(t[3])) return std::nullopt;
    Move m;
    // For "e2e4", `from` is 4 + 8 × 1 = 12 and `to` is 4 + 8 × 3 = 28.
    m.from = static_cast<std::uint8_t>((t[0] - 'a') + 8 * (t[1] - '1'));
    m.to = static_cast<std::uint8_t>((t[2] - 'a') + 8 * (t[3] - '1'));
    if (t.size() == 5) {
        const auto p = piece_from_letter(static_cast<unsigned char>(t[4]));
        // Pawn and king have letters but no pawn becomes one, so "e7e8k" is refused. A capital is
        // accepted, and to_text writes it back in lower case.
        if (!p || *p == Piece::Pawn || *p == Piece::King) return std::nullopt;
        m.promotion = p;
    }
    return m;
}

Board Board::start() {
    auto b = from_fen(kStartFen);
    if (!b) {
        // Reached only if kStartFen and the parser disagree, which is an error in the program and
        // not in any input, so it ends the process.
        std::fputs("the starting position is a FEN this parser accepts\n", stderr);
        std::abort();
    }
    return *b;
}

Result<Board> Board::from_fen(std::string_view fen) {
    const auto fields = fields_of(fen);
    if (fields.empty()) return refuse("a FEN with nothing in it");
    // Fields missing at the end take defaults, so a placement alone parses as White to move, no
    // castling, no en passant square and counters 0 and 1.
    auto field = [&](std::size_t i, std::string_view fallback) { return i < fields.size() ? fields[i] : fallback; };

    Board b;
    // FEN lists rank 8 first while squares count from a1, so `rank` runs from 7 down to 0. `files`
    // counts the squares already described in that rank.
    int rank = 7, files = 0;
    const std::string_view placement = fields[0];
    for (std::size_t i = 0; i < placement.size();) {
        const char32_t c = text::decode_utf8(placement, i);
        if (c == '/') {
            if (files != 8) {
                return refuse("rank " + std::to_string(rank + 1) + " of that FEN has " + std::to_string(files) +
                              " files, not 8");
            }
            rank -= 1;
            files = 0;
            // Refusing here, before another piece is read, keeps the square index below from going
            // negative.
            if (rank < 0) return refuse("that FEN has more than 8 ranks in it");
        } else if (c >= '1' && c <= '8') {
            // A digit may carry the count past 8, as in "p8", which makes 9. The check at the next
            // slash, at the next piece or after the loop then refuses it.
            files += static_cast<int>(c - '0');
        } else {
            const auto piece = piece_from_letter(c);
            if (!piece) return refuse(utf8(c) + " is not a piece any FEN spells");
            if (files >= 8) return refuse("that FEN puts a piece off the board");
            // With `files` below 8 and `rank` from 0 to 7 the index stays within 0 to 63. The
            // first r of the starting position lands on 0 + 8 × 7 = 56, a8.
            b.squares[static_cast<std::size_t>(files + 8 * rank)] =
                Placed{c >= 'A' && c <= 'Z' ? Colour::White : Colour::Black, *piece};
            files += 1;
        }
    }
    // No slash follows the last rank, so its width is checked here. A rank above 0 means too few
    // ranks were given.
    if (rank != 0 || files != 8) return refuse("that FEN does not describe all 64 squares");

    const std::string_view side = field(1, "w");
    if (side == "w")
        b.side_to_move = Colour::White;
    else if (side == "b")
        b.side_to_move = Colour::Black;
    else
        return refuse(std::string(side) + " is not a side to move");

    const std::string_view castling = field(2, "-");
    if (castling != "-") {
        // Letters may come in any order, and a repeated one sets the same bit again.
        for (std::size_t i = 0; i < castling.size();) {
            const char32_t c = text::decode_utf8(castling, i);
            switch (c) {
                case 'K':
                    b.castling |= kWhiteKingSide;
                    break;
                case 'Q':
                    b.castling |= kWhiteQueenSide;
                    break;
                case 'k':
                    b.castling |= kBlackKingSide;
                    break;
                case 'q':
                    b.castling |= kBlackQueenSide;
                    break;
                default:
                    return refuse(utf8(c) + " is not a castling right");
            }
        }
    }

    const std::string_view ep = field(3, "-");
    if (ep != "-") {
        if (ep.size() != 2 || ep[0] < 'a' || ep[0] > 'h' || ep[1] < '1' || ep[1] > '8') {
            return refuse(std::string(ep) + " is not a square");
        }
        // The square is stored as named, without consulting the placement or the side to move:
        // "d6" becomes 3 + 8 × 5 = 43.
        b.en_passant = static_cast<std::uint8_t>((ep[0] - 'a') + 8 * (ep[1] - '1'));
    }

    // Unlike the fields before them, the two counters never fail the parse: one that cannot be
    // read falls back to 0 here and to 1 for the move number, which is also raised from 0 to 1.
    b.halfmove_clock = orvell_platform::number::parse_unsigned<std::uint16_t>(field(4, "0")).value_or(0);
    const auto full = orvell_platform::number::parse_unsigned<std::uint16_t>(field(5, "1")).value_or(0);
    b.fullmove_number = full == 0 ? 1 : full;
    return b;
}

std::string Board::to_fen() const {
    std::string s;
    for (int rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            const auto& sq = squares[static_cast<std::size_t>(file + 8 * rank)];
            if (!sq) {
                ++empty;
                continue;
            }
            // The run of empty squares is written before the piece that ends it: a rank with only
            // a white pawn on the e-file becomes "4P3", its last 3 written after the loop.
            if (empty) s += static_cast<char>('0' + empty);
            empty = 0;
            s += fen_letter(sq->colour, sq->piece);
        }
        if (empty) s += static_cast<char>('0' + empty);
        if (rank) s += '/';
    }
    s += side_to_move == Colour::White ? " w " : " b ";
    if (castling & kWhiteKingSide) s += 'K';
    if (castling & kWhiteQueenSide) s += 'Q';
    if (castling & kBlackKingSide) s += 'k';
    if (castling & kBlackQueenSide) s += 'q';
    // The mask covers the four castling bits, so the dash appears exactly when none of the letters
    // above was written.
    if (!(castling & 15)) s += '-';
    s += ' ';
    s += en_passant ? square_name(*en_passant) : "-";
    s += ' ' + std::to_string(halfmove_clock) + ' ' + std::to_string(fullmove_number);
    return s;
}

}  // namespace velmar_chess::chessboard
