// The engine as the app's loop meets it: started and brought to the game's
// position, told what each of the user's actions did, read between taps,
// and watched. Nothing here waits on the engine; every call returns at once.
//
// A silent engine does not keep the user waiting for long. Each move asked
// for has one budget: at most kStartsPerMove starts of the engine (the one
// asked first among them) and `move_wait` of the engine's thinking, counted
// from each "go" asked, the engine's start and the replay of the game into
// it included. An engine that has said nothing by its wake deadline,
// or has not moved by its move's deadline, is started again, the game
// replayed into it and the move asked once more, while the budget has
// starts and time for it; when the time is spent the waiting ends, with the
// board kept for Undo and New game. A silent engine is started again while
// the user thinks as well, within the same starts: a move asked of an
// engine that has never spoken gets only the starts left, so a silent
// engine is started kStartsPerMove times in all.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

#include "game/engine.h"
#include "game/game.h"
#include "game/save.h"

namespace velmar_chess {

// Whether the loop goes on or the app leaves (the game is written by the
// caller on the way out).
enum class Verdict { Stay, Leave };

// The engine starts one move may take, the first one included.
inline constexpr int kStartsPerMove = 3;

// The folder the engine program lives in and runs in: VELMAR_APP_DIR, else
// the folder of the program itself (never the working folder, where any
// file named gnuchess would run).
std::filesystem::path engine_directory();

class Opponent {
public:
    // Starts "gnuchess" in `dir` and replays the game's moves into it; a
    // game that stopped with the engine to move (left while it thought)
    // waits for its move again, and the engine is asked for it. The app's
    // lines for each failure are said here; none means leave with 1.
    static std::optional<Opponent> start(const std::filesystem::path& dir, chessgame::Game& game,
                                         chessengine::Options options = {});

    // Tells the engine what the user's action did and writes the game where
    // the action changed it (a change of strength included).
    Verdict carry_out(const chessgame::Effect& effect, const chessgame::Game& game, const GameFile& save);
    // Reads the engine and plays what it says into the game; starts a
    // silent engine again within the move's budget, and gives up waiting
    // when the budget is spent.
    Verdict poll(chessgame::Game& game, const GameFile& save);
    // When the loop must come back at the latest: for lines held for the
    // engine or its filler, the move's deadline, the silent engine's wake deadline or the
    // end of the move's budget.
    std::optional<chessengine::Clock::time_point> next_due() const;

    // SIGSTOP before the device sleeps, SIGCONT after the wake.
    void stop();
    void resume();
    // "quit", then the engine is closed.
    void leave();

    pid_t pid() const { return engine_->pid(); }
    // The starts of the engine the current budget has left.
    int restarts_left() const { return kStartsPerMove - starts_; }

private:
    Opponent(std::filesystem::path dir, chessengine::Engine engine, chessengine::Options options)
        : dir_(std::move(dir)), engine_(std::move(engine)), options_(options) {}
    // A new move asked for: a fresh budget, the running engine its first
    // start when it has spoken.
    void ask();
    // The engine's thinking for the move asked, every start included.
    chessengine::Clock::duration thought(chessengine::Clock::time_point now) const;
    // A fresh engine in place of the silent one, told the game and, when
    // the game waits for it, asked to move.
    bool restart(const chessgame::Game& game);

    std::filesystem::path dir_;
    std::optional<chessengine::Engine> engine_;
    chessengine::Options options_;
    int starts_ = 1;                                 // of the engine within the current budget
    bool asked_ = false;                             // while a move is waited for
    chessengine::Clock::duration thought_before_{};  // by the engines started before this one, for the move
    std::optional<chessengine::Clock::time_point> stopped_at_;
};

}  // namespace velmar_chess
