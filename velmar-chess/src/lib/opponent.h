// The engine as the app's loop meets it: started and brought to the game's
// position, told what each of the user's actions did, read between taps,
// and watched. Nothing here waits on the engine; every call returns at once.
//
// A silent engine does not keep the device busy for ever: a move asked for
// that does not come by its deadline gets the engine started again, the game
// replayed into it and the move asked once more; a second silence ends the
// waiting, with the board kept for Undo and New game.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

#include "chessengine/engine.h"
#include "chessgame/game.h"

namespace velmar_chess {

// Whether the loop goes on or the app leaves (the game is written by the
// caller on the way out).
enum class Verdict { Stay, Leave };

// The folder the engine program lives in and runs in: VELMAR_APP_DIR, else
// the folder of the program itself (never the working folder, where any
// file named gnuchess would run).
std::filesystem::path engine_directory();

class Opponent {
public:
    // Starts "gnuchess" in `dir` and replays the game's moves into it. The
    // app's lines for each failure are said here; none means leave with 1.
    static std::optional<Opponent> start(const std::filesystem::path& dir, const chessgame::Game& game,
                                         chessengine::Options options = {});

    // Tells the engine what the user's action did and writes the game where
    // the action changed it (a change of strength included).
    Verdict carry_out(const chessgame::Effect& effect, const chessgame::Game& game,
                      const std::filesystem::path& save);
    // Reads the engine and plays what it says into the game; restarts a
    // silent engine once per move.
    Verdict poll(chessgame::Game& game, const std::filesystem::path& save);
    // When the loop must come back at the latest: the next paced line, the
    // move's deadline or the silent engine's wake deadline.
    std::optional<chessengine::Clock::time_point> next_due() const;

    // SIGSTOP before the device sleeps, SIGCONT after the wake.
    void stop();
    void resume();
    // "quit", then the engine is closed.
    void leave();

    pid_t pid() const { return engine_->pid(); }

private:
    Opponent(std::filesystem::path dir, chessengine::Engine engine, chessengine::Options options)
        : dir_(std::move(dir)), engine_(std::move(engine)), options_(options) {}
    bool restart(chessgame::Game& game);

    std::filesystem::path dir_;
    std::optional<chessengine::Engine> engine_;
    chessengine::Options options_;
    bool restarted_ = false;  // for the move now asked for
    int restarts_told_ = 0;   // the engine's own restarts for its silence, logged
    std::optional<chessengine::Clock::time_point> stopped_at_;
};

}  // namespace velmar_chess
