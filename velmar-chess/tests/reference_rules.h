// A second move generator, written plainly and apart from the app's: every
// piece is asked whether it attacks each square, moves are tried by making
// them and looking for any enemy piece that hits the king. Slow, and meant
// to be: the tests hold the app's fast rules against it.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "game/board.h"

namespace reference {

using namespace velmar_chess::chessboard;

// Squares run from a1 = 0 along each rank to h8 = 63. Square 52 gives file 4 and rank 6, which is
// e7.
inline int file_of(int s) { return s % 8; }
inline int rank_of(int s) { return s / 8; }

// Whether the piece standing on `from` attacks `target`.
inline bool hits(const Board& b, int from, int target) {
    const auto& p = b.squares[from];
    // An empty square attacks nothing, and no piece attacks the square it stands on.
    if (!p || from == target) return false;
    const int df = file_of(target) - file_of(from), dr = rank_of(target) - rank_of(from);
    const int adf = std::abs(df), adr = std::abs(dr);
    switch (p->piece) {
        case Piece::Pawn:
            // A pawn attacks both forward diagonals whether or not anything stands there, so it
            // also guards the empty squares a king would castle across.
            return adf == 1 && dr == (p->colour == Colour::White ? 1 : -1);
        case Piece::Knight:
            return (adf == 1 && adr == 2) || (adf == 2 && adr == 1);
        case Piece::King:
            return std::max(adf, adr) == 1;
        default:
            break;
    }
    // Only sliding pieces get this far. The target has to lie on a line the piece moves along
    // before the walk below starts: from an unaligned square the steps would never meet the
    // target's file and rank together, and the loop would run off the board.
    const bool straight = df == 0 || dr == 0, diagonal = adf == adr;
    if (p->piece == Piece::Rook && !straight) return false;
    if (p->piece == Piece::Bishop && !diagonal) return false;
    if (p->piece == Piece::Queen && !straight && !diagonal) return false;
    // The signs give one step towards the target. From a1 to d4 both are 1, and the walk looks at
    // b2 and c3. The target itself is not looked at, so an occupied one still counts as attacked,
    // and callers decide whose piece may stand there.
    const int sf = (df > 0) - (df < 0), sr = (dr > 0) - (dr < 0);
    for (int f = file_of(from) + sf, r = rank_of(from) + sr; f != file_of(target) || r != rank_of(target);
         f += sf, r += sr) {
        if (b.squares[f + 8 * r]) return false;
    }
    return true;
}

inline bool square_attacked(const Board& b, int target, Colour by) {
    for (int s = 0; s < 64; ++s) {
        if (b.squares[s] && b.squares[s]->colour == by && hits(b, s, target)) return true;
    }
    return false;
}

// A side with no king is never attacked, so boards without kings can be judged too.
inline bool king_attacked(const Board& b, Colour c) {
    for (int s = 0; s < 64; ++s) {
        if (b.squares[s] && b.squares[s]->colour == c && b.squares[s]->piece == Piece::King) {
            return square_attacked(b, s, c == Colour::White ? Colour::Black : Colour::White);
        }
    }
    return false;
}

// Plays a move without asking whether it is legal, which lets legal() try a move and then look at
// the king. The from square must hold a piece, as it is read unchecked.
inline Board make(const Board& b, const Move& m) {
    Board n = b;
    const Placed p = *b.squares[m.from];
    // Read from the old board, because the copy's to square is about to be overwritten.
    const bool took = b.squares[m.to].has_value();
    const bool diagonal_pawn = p.piece == Piece::Pawn && file_of(m.from) != file_of(m.to);
    n.squares[m.to] = Placed{p.colour, m.promotion ? *m.promotion : p.piece};
    n.squares[m.from].reset();
    // A pawn that changes file onto an empty square has taken en passant. The taken pawn stands on
    // the mover's rank and the target's file: e5d6 clears 8 * 4 + 3 = 35, which is d5.
    if (diagonal_pawn && !took) n.squares[8 * rank_of(m.from) + file_of(m.to)].reset();
    // A king moving two files is castling, so the rook moves as well: e1g1 takes it from 7 to 5,
    // e1c1 from 0 to 3.
    if (p.piece == Piece::King && std::abs(file_of(m.to) - file_of(m.from)) == 2) {
        const int rank = rank_of(m.from);
        const bool king_side = file_of(m.to) == 6;
        const int rook_from = 8 * rank + (king_side ? 7 : 0), rook_to = 8 * rank + (king_side ? 5 : 3);
        n.squares[rook_to] = n.squares[rook_from];
        n.squares[rook_from].reset();
    }
    const int white_rights = kWhiteKingSide | kWhiteQueenSide, black_rights = kBlackKingSide | kBlackQueenSide;
    if (p.piece == Piece::King) n.castling &= p.colour == Colour::White ? ~white_rights : ~black_rights;
    // Both ends of the move count: a rook leaving its corner loses that right, and so does one
    // taken there. g7h8 ends at 63 and clears Black's king side.
    for (int s : {int(m.from), int(m.to)}) {
        if (s == 0) n.castling &= ~kWhiteQueenSide;
        if (s == 7) n.castling &= ~kWhiteKingSide;
        if (s == 56) n.castling &= ~kBlackQueenSide;
        if (s == 63) n.castling &= ~kBlackKingSide;
    }
    n.en_passant.reset();
    if (p.piece == Piece::Pawn && std::abs(rank_of(m.to) - rank_of(m.from)) == 2) {
        // The square passed over, set after every double push even when no enemy pawn could take
        // there. e2e4 gives (12 + 28) / 2 = 20, which is e3.
        n.en_passant = static_cast<std::uint8_t>((m.from + m.to) / 2);
    }
    // The sum is an int, so 65535 + 1 is capped before it is stored instead of wrapping to 0.
    n.halfmove_clock = p.piece == Piece::Pawn || took ? 0 : std::min(65535, b.halfmove_clock + 1);
    if (p.colour == Colour::Black) n.fullmove_number = std::min(65535, b.fullmove_number + 1);
    n.side_to_move = b.side_to_move == Colour::White ? Colour::Black : Colour::White;
    return n;
}

// Gathers every move the pieces could make, then keeps those that leave the mover's own king
// unattacked. The order is by from and to square, not the app's, so the two lists need sorting
// before they are compared.
inline std::vector<Move> legal(const Board& b) {
    const Colour me = b.side_to_move, them = me == Colour::White ? Colour::Black : Colour::White;
    std::vector<Move> out;
    auto add = [&](int from, int to) {
        const auto& p = b.squares[from];
        const bool last = rank_of(to) == (me == Colour::White ? 7 : 0);
        // A pawn reaching the last rank becomes four moves, and never one without a promotion
        // piece.
        if (p->piece == Piece::Pawn && last) {
            for (Piece k : {Piece::Queen, Piece::Rook, Piece::Bishop, Piece::Knight}) {
                out.push_back({std::uint8_t(from), std::uint8_t(to), k});
            }
        } else {
            out.push_back({std::uint8_t(from), std::uint8_t(to), std::nullopt});
        }
    };
    for (int from = 0; from < 64; ++from) {
        const auto& p = b.squares[from];
        if (!p || p->colour != me) continue;
        for (int to = 0; to < 64; ++to) {
            const auto& there = b.squares[to];
            if (p->piece == Piece::Pawn) {
                const int ahead = me == Colour::White ? 1 : -1;
                const int df = file_of(to) - file_of(from), dr = rank_of(to) - rank_of(from);
                const bool home = rank_of(from) == (me == Colour::White ? 1 : 6);
                if (df == 0 && dr == ahead && !there) add(from, to);
                // The double push needs the pawn on its home rank and both squares ahead empty,
                // since a pawn cannot jump.
                if (df == 0 && dr == 2 * ahead && home && !there && !b.squares[from + 8 * ahead]) add(from, to);
                if (std::abs(df) == 1 && dr == ahead &&
                    ((there && there->colour == them) || (!there && b.en_passant == to))) {
                    add(from, to);
                }
            } else if (hits(b, from, to) && (!there || there->colour == them)) {
                add(from, to);
            }
        }
        // Castling starts with the king at home and not in check. The squares between king and
        // rook must be empty, and those the king crosses or lands on unattacked. On the queen side
        // b1 or b8 must be empty but may be attacked, as only the rook passes it. The rook is not
        // looked for: the castling right stands for it.
        if (p->piece == Piece::King && from == (me == Colour::White ? 4 : 60) && !square_attacked(b, from, them)) {
            const int ks = me == Colour::White ? kWhiteKingSide : kBlackKingSide;
            const int qs = me == Colour::White ? kWhiteQueenSide : kBlackQueenSide;
            if ((b.castling & ks) && !b.squares[from + 1] && !b.squares[from + 2] &&
                !square_attacked(b, from + 1, them) && !square_attacked(b, from + 2, them)) {
                add(from, from + 2);
            }
            if ((b.castling & qs) && !b.squares[from - 1] && !b.squares[from - 2] && !b.squares[from - 3] &&
                !square_attacked(b, from - 1, them) && !square_attacked(b, from - 2, them)) {
                add(from, from - 2);
            }
        }
    }
    std::vector<Move> kept;
    for (const Move& m : out) {
        // Trying the move on a copy covers pins, a king stepping back along a slider's line, and
        // en passant, where two pawns leave the same rank at once.
        if (!king_attacked(make(b, m), me)) kept.push_back(m);
    }
    return kept;
}

// The order of the tests decides which status wins. Having no moves comes first, so mate on the
// hundredth half-move is still mate. The draws come before check, so a lone knight giving check is
// reported as insufficient material.
inline Status judge(const Board& b) {
    if (legal(b).empty()) return king_attacked(b, b.side_to_move) ? Status::Checkmate : Status::Stalemate;
    if (b.halfmove_clock >= 100) return Status::FiftyMoves;
    int minors = 0;
    bool heavy = false;
    for (const auto& s : b.squares) {
        if (!s) continue;
        if (s->piece == Piece::Knight || s->piece == Piece::Bishop) ++minors;
        if (s->piece == Piece::Pawn || s->piece == Piece::Rook || s->piece == Piece::Queen) heavy = true;
    }
    // Minor pieces of both sides are counted together, so a bishop each makes two and the game
    // goes on.
    if (!heavy && minors < 2) return Status::InsufficientMaterial;
    return king_attacked(b, b.side_to_move) ? Status::Check : Status::Playing;
}

}  // namespace reference
