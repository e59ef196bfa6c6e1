// A long legal game for the tests that replay one into an engine.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "game/board.h"

namespace long_game {

// A legal game of `plies` half-moves that is still going on by the rules
// any engine keeps: a fixed choice among the legal moves that leave it
// going and come to no position it has had before (so no repetition ends
// it), a pawn move or a capture among them once 30 half-moves have passed
// without one (so the fifty-move rule never does). Empty when no such game
// was found. A sparing game (one of thousands of half-moves) keeps its pawn
// moves and captures for when `patience` half-moves have passed without one.
inline std::vector<velmar_chess::chessboard::Move> moves(int plies, int patience = 30, bool sparing = false) {
    using velmar_chess::chessboard::Board;
    using velmar_chess::chessboard::Move;
    using velmar_chess::chessboard::Status;
    // A position without its two clocks.
    const auto place = [](const Board& b) {
        const std::string fen = b.to_fen();
        return fen.substr(0, fen.rfind(' ', fen.rfind(' ') - 1));
    };
    Board b = Board::start();
    std::set<std::string> seen{place(b)};
    std::vector<Move> out;
    std::uint32_t seed = 20260;
    for (int i = 0; i < plies; ++i) {
        std::vector<Move> going, resetting, quiet;
        for (const Move& m : b.legal_moves()) {
            const Board next = b.apply(m);
            const Status st = next.status();
            if ((st != Status::Playing && st != Status::Check) || seen.contains(place(next))) continue;
            going.push_back(m);
            (next.halfmove_clock == 0 ? resetting : quiet).push_back(m);
        }
        const std::vector<Move>& from = b.halfmove_clock > patience && !resetting.empty() ? resetting
                                        : sparing && !quiet.empty()                       ? quiet
                                                                                          : going;
        if (from.empty()) return {};
        seed = seed * 1103515245u + 12345u;
        const Move& m = from[(seed >> 16) % from.size()];
        out.push_back(m);
        b = b.apply(m);
        seen.insert(place(b));
    }
    return out;
}

// Its moves as the saved game holds them, a space between.
inline std::string text(int plies, int patience = 30, bool sparing = false) {
    std::string out;
    for (const auto& m : moves(plies, patience, sparing)) out += (out.empty() ? "" : " ") + m.to_text();
    return out;
}

}  // namespace long_game
