// The laws of movement: attacks, legal moves in their fixed order, what a
// move does to the position, the judgement of a position and SAN.
#include <algorithm>

#include "game/board.h"

namespace velmar_chess::chessboard {

namespace {

struct Step {
    int df, dr;
};

// The generators walk these tables from first to last, so their order is also the order of the
// moves: swapping two entries reorders what legal_moves returns.
constexpr Step kKnight[] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
constexpr Step kDiagonals[] = {{1, 1}, {1, -1}, {-1, -1}, {-1, 1}};
constexpr Step kLines[] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}};
constexpr Step kKing[] = {{0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}};
constexpr Piece kPromotions[] = {Piece::Queen, Piece::Rook, Piece::Bishop, Piece::Knight};

// The square one step away, or -1 off the board.
int step(int square, Step s) {
    // File and rank are worked out apart so that a step cannot wrap round the edge: from h1 (7)
    // one file to the right gives f = 8 and so -1, where plain 7 + 1 would land on a2.
    const int f = square % 8 + s.df, r = square / 8 + s.dr;
    return f < 0 || f > 7 || r < 0 || r > 7 ? -1 : f + 8 * r;
}

// `square` must be 0 to 63; callers that get it from `step` rule out -1 first.
bool holds(const Board& b, int square, Colour c, Piece p) {
    const auto& sq = b.squares[static_cast<std::size_t>(square)];
    return sq && sq->colour == c && sq->piece == p;
}

// Looks outward from `square` until the first piece in each direction, which alone decides that
// line: a `by` piece of the given kind or a queen hits, anything else shields what stands behind
// it.
bool slider_hits(const Board& b, int square, Colour by, const Step (&dirs)[4], Piece piece) {
    for (Step d : dirs) {
        for (int s = step(square, d); s >= 0; s = step(s, d)) {
            const auto& sq = b.squares[static_cast<std::size_t>(s)];
            if (!sq) continue;
            if (sq->colour == by && (sq->piece == piece || sq->piece == Piece::Queen)) return true;
            break;
        }
    }
    return false;
}

Move make(int from, int to, std::optional<Piece> promotion = std::nullopt) {
    return {static_cast<std::uint8_t>(from), static_cast<std::uint8_t>(to), promotion};
}

void pawn_moves(const Board& b, int from, Colour own, std::vector<Move>& out) {
    const int forward = own == Colour::White ? 1 : -1;
    const int last_rank = own == Colour::White ? 7 : 0;
    const int start_rank = own == Colour::White ? 1 : 6;
    const int one = step(from, {0, forward});
    // A pawn already on its last rank has nowhere to step and yields no moves.
    if (one < 0) return;
    auto add = [&](int to) {
        if (to / 8 == last_rank) {
            for (Piece p : kPromotions) out.push_back(make(from, to, p));
        } else {
            out.push_back(make(from, to));
        }
    };
    if (!b.squares[static_cast<std::size_t>(one)]) {
        add(one);
        const int two = step(from, {0, 2 * forward});
        // The double step sits inside the test of the first square, so a piece directly in front
        // blocks both: from e2 (12), squares 20 and 28 must be empty.
        if (from / 8 == start_rank && two >= 0 && !b.squares[static_cast<std::size_t>(two)])
            out.push_back(make(from, two));
    }
    for (int df : {-1, 1}) {
        const int to = step(from, {df, forward});
        if (to < 0) continue;
        const auto& sq = b.squares[static_cast<std::size_t>(to)];
        // A diagonal step needs an enemy piece or, on an empty square, the en passant target.
        // Going through `add` gives a capture on the last rank its four promotions too.
        if ((sq && sq->colour != own) || (!sq && b.en_passant && *b.en_passant == to)) add(to);
    }
}

template <std::size_t N>
void leaper_moves(const Board& b, int from, Colour own, const Step (&steps)[N], std::vector<Move>& out) {
    for (Step d : steps) {
        const int to = step(from, d);
        if (to < 0) continue;
        const auto& sq = b.squares[static_cast<std::size_t>(to)];
        if (!sq || sq->colour != own) out.push_back(make(from, to));
    }
}

void slider_moves(const Board& b, int from, Colour own, const Step (&dirs)[4], std::vector<Move>& out) {
    for (Step d : dirs) {
        for (int to = step(from, d); to >= 0; to = step(to, d)) {
            const auto& sq = b.squares[static_cast<std::size_t>(to)];
            if (!sq) {
                out.push_back(make(from, to));
                continue;
            }
            // The first piece met ends the walk, and its square counts only as a capture of an
            // enemy.
            if (sq->colour != own) out.push_back(make(from, to));
            break;
        }
    }
}

void castling_moves(const Board& b, int from, Colour own, std::vector<Move>& out) {
    const int home = own == Colour::White ? 4 : 60;
    const Colour enemy = opponent(own);
    if (from != home || b.attacked(home, enemy)) return;
    auto empty = [&](int s) { return !b.squares[static_cast<std::size_t>(s)]; };
    const std::uint8_t king_side = own == Colour::White ? kWhiteKingSide : kBlackKingSide;
    const std::uint8_t queen_side = own == Colour::White ? kWhiteQueenSide : kBlackQueenSide;
    if ((b.castling & king_side) && empty(home + 1) && empty(home + 2) && !b.attacked(home + 1, enemy) &&
        !b.attacked(home + 2, enemy)) {
        out.push_back(make(from, home + 2));
    }
    // Three squares must be empty here but only two free of attack: the rook passes over b1 or b8
    // and the king does not.
    if ((b.castling & queen_side) && empty(home - 1) && empty(home - 2) && empty(home - 3) &&
        !b.attacked(home - 1, enemy) && !b.attacked(home - 2, enemy)) {
        out.push_back(make(from, home - 2));
    }
}

// Moves as each piece walks, even those that leave its own king attacked; legal_moves filters
// these out. The scan from a1 (0) to h8 (63) keeps the order the same on every call.
std::vector<Move> candidates(const Board& b) {
    std::vector<Move> out;
    out.reserve(64);
    const Colour own = b.side_to_move;
    for (int s = 0; s < 64; ++s) {
        const auto& sq = b.squares[static_cast<std::size_t>(s)];
        if (!sq || sq->colour != own) continue;
        switch (sq->piece) {
            case Piece::Pawn:
                pawn_moves(b, s, own, out);
                break;
            case Piece::Knight:
                leaper_moves(b, s, own, kKnight, out);
                break;
            case Piece::Bishop:
                slider_moves(b, s, own, kDiagonals, out);
                break;
            case Piece::Rook:
                slider_moves(b, s, own, kLines, out);
                break;
            case Piece::Queen:
                slider_moves(b, s, own, kDiagonals, out);
                slider_moves(b, s, own, kLines, out);
                break;
            case Piece::King:
                leaper_moves(b, s, own, kKing, out);
                castling_moves(b, s, own, out);
                break;
        }
    }
    return out;
}

}  // namespace

// Searches outward from the square for each kind of piece that could reach it. What stands on the
// square itself is ignored, so empty squares can be asked about, as castling_moves does.
bool Board::attacked(int square, Colour by) const {
    // Pawns strike forward, so the attacker is sought one rank behind: White attacks e4 (28) from
    // d3 (19) or f3 (21), hence -1 for White.
    const int pawn_dr = by == Colour::White ? -1 : 1;
    for (int df : {-1, 1}) {
        const int s = step(square, {df, pawn_dr});
        if (s >= 0 && holds(*this, s, by, Piece::Pawn)) return true;
    }
    for (Step d : kKnight) {
        const int s = step(square, d);
        if (s >= 0 && holds(*this, s, by, Piece::Knight)) return true;
    }
    for (Step d : kKing) {
        const int s = step(square, d);
        if (s >= 0 && holds(*this, s, by, Piece::King)) return true;
    }
    return slider_hits(*this, square, by, kLines, Piece::Rook) ||
           slider_hits(*this, square, by, kDiagonals, Piece::Bishop);
}

// A board without a king of that colour counts as not in check.
bool Board::in_check(Colour colour) const {
    for (int s = 0; s < 64; ++s) {
        if (holds(*this, s, colour, Piece::King)) return attacked(s, opponent(colour));
    }
    return false;
}

std::vector<Move> Board::legal_moves() const {
    std::vector<Move> kept;
    kept.reserve(48);
    for (const Move& m : candidates(*this)) {
        // `side_to_move` is this board's, so the king tested is that of the side that just moved,
        // although the copy from `apply` has handed the turn over. Playing the move out also
        // catches pins and an en passant capture that opens a line to the king.
        if (!apply(m).in_check(side_to_move)) kept.push_back(m);
    }
    return kept;
}

// Filters the whole legal list, so each call generates every move of the position again.
std::vector<Move> Board::moves_from(int square) const {
    std::vector<Move> out;
    for (const Move& m : legal_moves()) {
        if (m.from == square) out.push_back(m);
    }
    return out;
}

bool Board::is_legal(const Move& move) const {
    const auto all = legal_moves();
    return std::find(all.begin(), all.end(), move) != all.end();
}

// Plays a move without asking whether it is legal, which is how legal_moves can try its
// candidates. The old position is read from this board and the new one written to `b`, so later
// steps still see what stood there before. A square past 63 or an empty start square gives back an
// unchanged copy, with the same side to move.
Board Board::apply(const Move& m) const {
    Board b = *this;
    if (m.from >= 64 || m.to >= 64 || !squares[m.from]) return b;
    const Placed mover = *squares[m.from];
    const bool target_was_occupied = squares[m.to].has_value();
    const int from = m.from, to = m.to;

    b.squares[m.from].reset();
    b.squares[m.to] = Placed{mover.colour, m.promotion ? *m.promotion : mover.piece};

    // The captured pawn stands one rank behind the target: White going from e5 (36) to d6 (43)
    // removes the pawn on d5 (35).
    if (mover.piece == Piece::Pawn && en_passant && *en_passant == to && !target_was_occupied) {
        const int captured = mover.colour == Colour::White ? to - 8 : to + 8;
        if (captured >= 0 && captured < 64) b.squares[static_cast<std::size_t>(captured)].reset();
    }
    if (mover.piece == Piece::King) {
        // The rook's half of castling: the right alone vouches for the rook,
        // so whatever stands in the corner moves.
        auto shift = [&](int rook_from, int rook_to) {
            if (rook_from < 0 || rook_from >= 64 || rook_from / 8 != from / 8) return;
            b.squares[static_cast<std::size_t>(rook_to)] = b.squares[static_cast<std::size_t>(rook_from)];
            b.squares[static_cast<std::size_t>(rook_from)].reset();
        };
        // A one-step king move changes the square number by 1, 7, 8 or 9, so a difference of 2
        // marks castling. King 4 to 6 brings the corner piece from 7 to 5; king 4 to 2 brings it
        // from 0 to 3.
        if (to == from + 2)
            shift(from + 3, from + 1);
        else if (to == from - 2)
            shift(from - 4, from - 1);
    }

    static constexpr std::pair<int, std::uint8_t> kCorners[] = {
        {0, kWhiteQueenSide}, {7, kWhiteKingSide}, {56, kBlackQueenSide}, {63, kBlackKingSide}};
    for (const auto& [corner, right] : kCorners) {
        // Testing `to` as well as `from` drops the right when a rook is captured in its corner,
        // not just when it leaves. A move from a1 to a8 clears both queen-side rights.
        if (from == corner || to == corner) b.castling &= static_cast<std::uint8_t>(~right);
    }
    if (mover.piece == Piece::King) {
        b.castling &= mover.colour == Colour::White ? static_cast<std::uint8_t>(~(kWhiteKingSide | kWhiteQueenSide))
                                                    : static_cast<std::uint8_t>(~(kBlackKingSide | kBlackQueenSide));
    }

    // The target lasts for one reply, so every move clears it before a double step sets a new one:
    // e2 (12) to e4 (28) sets 20, whether or not an enemy pawn stands ready to take.
    b.en_passant.reset();
    if (mover.piece == Piece::Pawn && (to - from == 16 || from - to == 16)) {
        b.en_passant = static_cast<std::uint8_t>(mover.colour == Colour::White ? from + 8 : from - 8);
    }

    // An en passant capture finds its target empty, but it is a pawn move and so resets the clock
    // all the same.
    if (mover.piece == Piece::Pawn || target_was_occupied)
        b.halfmove_clock = 0;
    else if (b.halfmove_clock < 65535)
        b.halfmove_clock += 1;
    if (mover.colour == Colour::Black && b.fullmove_number < 65535) b.fullmove_number += 1;
    b.side_to_move = opponent(side_to_move);
    return b;
}

Status Board::status() const {
    // This comes before the draws, so a mate delivered on the hundredth half-move is still a mate.
    if (legal_moves().empty()) return in_check(side_to_move) ? Status::Checkmate : Status::Stalemate;
    if (halfmove_clock >= 100) return Status::FiftyMoves;
    int minors = 0;
    bool mating_material = false;
    for (const auto& sq : squares) {
        if (!sq) continue;
        if (sq->piece == Piece::Pawn || sq->piece == Piece::Rook || sq->piece == Piece::Queen) {
            mating_material = true;
            break;
        }
        if (sq->piece == Piece::Knight || sq->piece == Piece::Bishop) ++minors;
    }
    // Bare kings, or one knight or bishop on the whole board, make a draw; one such piece on each
    // side counts as two and play goes on. The early break can leave `minors` short, which does
    // not matter once `mating_material` is set.
    if (!mating_material && minors < 2) return Status::InsufficientMaterial;
    return in_check(side_to_move) ? Status::Check : Status::Playing;
}

// Must be asked of the position before the move: captures and rivals are read from this board, the
// check or mate sign from the one after it.
std::string Board::san(const Move& m) const {
    if (m.from >= 64 || m.to >= 64 || !squares[m.from]) return m.to_text();
    const Placed mover = *squares[m.from];
    const Status after = apply(m).status();
    const char* suffix = after == Status::Check ? "+" : after == Status::Checkmate ? "#" : "";
    if (mover.piece == Piece::King && m.to == m.from + 2) return std::string("O-O") + suffix;
    if (mover.piece == Piece::King && m.to + 2 == m.from) return std::string("O-O-O") + suffix;

    const bool capture = squares[m.to].has_value() || (mover.piece == Piece::Pawn && en_passant && *en_passant == m.to);
    std::string s;
    if (mover.piece == Piece::Pawn) {
        if (capture) {
            s += static_cast<char>('a' + m.from % 8);
            s += 'x';
        }
    } else {
        s += fen_letter(Colour::White, mover.piece);
        bool rivals = false, same_file = false, same_rank = false;
        // Rivals come from the legal moves, so a twin that is pinned and cannot go there adds
        // nothing to the notation.
        for (const Move& o : legal_moves()) {
            if (o.to != m.to || o.from == m.from) continue;
            const auto& sq = squares[o.from];
            if (!sq || sq->piece != mover.piece) continue;
            rivals = true;
            if (o.from % 8 == m.from % 8) same_file = true;
            if (o.from / 8 == m.from / 8) same_rank = true;
        }
        if (rivals) {
            // The file letter is enough unless a rival shares the file. Knights on b1 and f3 give
            // Nbd2; rooks on a1 and a5 give R1a3; with rivals on both the file and the rank the
            // whole square is written.
            if (same_file && same_rank)
                s += square_name(m.from);
            else if (same_file)
                s += static_cast<char>('1' + m.from / 8);
            else
                s += static_cast<char>('a' + m.from % 8);
        }
        if (capture) s += 'x';
    }
    s += square_name(m.to);
    if (m.promotion) {
        s += '=';
        s += fen_letter(Colour::White, *m.promotion);
    }
    return s + suffix;
}

}  // namespace velmar_chess::chessboard
