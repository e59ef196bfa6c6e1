// The one game the app plays: every position from the start, the moves and
// their notation, the user's selection, a pawn waiting for its piece, the
// engine's strength and whether the engine is to move.
//
// The game never speaks to the engine: `act` answers with an Effect that
// the loop carries out on it. The user plays White, the engine Black.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "game/board.h"
#include "game/engine.h"
#include "orvell_platform/error.h"

namespace velmar_chess::chessgame {

using chessboard::Board;
using chessboard::Move;
using chessengine::Strength;
using orvell_platform::Result;

enum class Mode : std::uint8_t { Idle = 0, PromotionPending = 1, Thinking = 2 };

// The codes a control carries.
inline constexpr int kKnight = 1, kBishop = 2, kRook = 3, kQueen = 4, kUndo = 6, kStrength = 7, kNewGame = 8;

struct Effect {
    enum class Kind : std::uint8_t { Nothing, Moved, TookBack, NewGame, StrengthChanged };
    Kind kind = Kind::Nothing;
    Move move = {};          // Moved
    int count = 0;           // TookBack: 1 or 2 half-moves
    Strength strength = {};  // StrengthChanged
    bool operator==(const Effect&) const = default;
};

// One control of the window's row as the view shows it.
struct ControlFace {
    std::string label;
    int code = 0;
};

struct View {
    std::string fen;
    std::vector<int> targets;
    std::string status;
    std::string moves_line;
    std::vector<std::string> labels;
    std::vector<bool> queen_flags;
    int selected = -1;
    int last_from = -1;
    int last_to = -1;
    int pressed = -1;
    bool operator==(const View&) const = default;

    // 0 the same; 2 changed to the start position (a clean, full-quality
    // repaint); 1 any other change.
    static int compare(const View& previous, const View& next);
};

class Game {
public:
    static Game new_game(Strength strength);
    // The saved game's text (version, strength, moves), replayed from the
    // start; the sentence of the first fault otherwise.
    static Result<Game> from_save_text(std::string_view text);
    std::string save_text() const;

    // A tap on square `value`, or a control whose code is `value`.
    Effect act(bool is_control, int value);
    bool play_engine_move(const Move& move);
    // The game has given up waiting for the engine (a refused move, a
    // refusal or a result from it).
    void stop_waiting();
    // A game resumed with Black to move and not over waits for the
    // engine's move again; true when it now does.
    bool await_engine();

    chessboard::Status status() const { return current().status(); }
    std::string status_text() const;
    std::string move_list() const;
    std::vector<int> targets() const;
    // Queen, Rook, Bishop, Knight while a pawn waits; else Undo, strength,
    // New game.
    std::vector<int> controls() const;
    View view(std::span<const ControlFace> controls, int pressed) const;

    const Board& current() const { return positions_.back(); }
    const std::vector<Board>& positions() const { return positions_; }
    const std::vector<Move>& moves() const { return moves_; }
    const std::vector<std::string>& sans() const { return sans_; }
    std::optional<int> selected() const { return selected_; }
    Strength strength() const { return strength_; }
    Mode mode() const { return mode_; }

private:
    Effect play_user_move(const Move& move);
    void push(const Move& move);

    std::vector<Board> positions_;
    std::vector<Move> moves_;
    std::vector<std::string> sans_;
    std::optional<int> selected_;
    Strength strength_;
    Mode mode_ = Mode::Idle;
    int promotion_from_ = 0;
    int promotion_to_ = 0;
};

}  // namespace velmar_chess::chessgame
