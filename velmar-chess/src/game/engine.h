// The xboard (version 2) dialogue with GNU Chess over the engine's pipe.
//
// The user plays White, the engine Black; the engine is kept in force mode
// and moves only when told "go". Every move it plays is checked by the game
// before it counts: the engine is an opponent, not a referee.
//
// Two things GNU Chess needs that the plain protocol does not say:
// - Lines must reach it one read at a time. GNU Chess 6.2.7 looks for new
//   input with select() and then reads one line through stdio, so lines
//   that arrive together sit in its buffer, unread, until more input comes
//   (measured: back to back, its first move came in 2 runs of 10; 100 ms
//   apart, in 20 of 20). The lines of each operation are therefore queued
//   and written `pace` apart; `pump()` writes what is due and `next_write()`
//   says when the loop must come back.
// - Nothing in the protocol ties an answer to the command it answers: a
//   move the engine found before it read "new" or "undo" would be taken for
//   a move in the new position. When the engine offers "ping", a new game
//   and a take-back end with "ping N", and whatever it says before the
//   matching "pong N" is dropped.
// - GNU Chess 6.2.7 can hang as it starts: its input thread waits in a
//   read of stdin holding stdin's lock, and its engine thread, still
//   starting, waits for that lock to set stdin's buffering. Until then it
//   says nothing at all. Each line that comes gives the engine thread a
//   chance at the lock, and it wins when the writer lets go of the processor
//   right after the line: measured with this app's sanitizer build writing
//   on after each line, 6 of 8 games hung through every line of their first
//   start; sleeping 0.3-2 ms after each line, 16 of 16 first starts answered.
//   Lines that arrive together are what it cannot take, not lines that
//   come quickly: once it has spoken (its input thread is up) a line is
//   written as soon as the one before has left the pipe, read, so that a
//   long game's replay goes at the engine's own speed; `pace` remains the
//   most a line waits, and the gap while the engine has said nothing yet.
//   So each line is followed by `after_line` of sleep, the first line waits
//   `settle` after the start, and an engine that has not said a word yet is
//   given "nopost" (which changes nothing: it never posts here) every `poke`
//   once its lines are out, each one another chance (measured beside a
//   parallel build, load 55 on 16 cores: 2 of 20 starts hung for good
//   without it, none of 20 with it). `wake_deadline()` says when an engine
//   still silent is worth starting again; the caller does that.
// A move asked for with "go" has a deadline (the strength's time per move
// and a margin); the caller restarts a silent engine and asks again.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/board.h"
#include "game/pipe.h"
#include "orvell_platform/error.h"

namespace velmar_chess::chessengine {

using orvell_platform::Result;
using orvell_platform::Status;
using Clock = std::chrono::steady_clock;

struct Strength {
    enum Value : std::uint8_t { Gentle = 0, Steady = 1, Hard = 2 };
    Value value = Steady;

    constexpr Strength() = default;
    constexpr Strength(Value v) : value(v) {}
    bool operator==(const Strength&) const = default;

    // "Gentle", "Steady", "Hard", exactly so spelled.
    static std::optional<Strength> from_name(std::string_view name);
    std::string_view name() const;
    int depth() const;                      // the "depth" command's value
    std::chrono::seconds per_move() const;  // the "st" command's value
    // Gentle → Steady → Hard → Gentle.
    Strength next() const;
};

struct Reply {
    enum class Kind : std::uint8_t { Move, Rejected, Outcome, Other };
    Kind kind = Kind::Other;
    chessboard::Move move = {};  // for Move
    std::string text;            // the trimmed line ("resign" for a resignation)
};

// One engine line as the app understands it.
Reply parse_reply(std::string_view line);

struct Options {
    // The gap between two lines written to the engine.
    std::chrono::milliseconds pace{100};
    // Added to the strength's time per move before an engine that has not
    // moved is worth starting again.
    std::chrono::milliseconds margin{5000};
    // From the engine's start to its first line.
    std::chrono::milliseconds settle{200};
    // The sleep after each line written.
    std::chrono::microseconds after_line{1000};
    // From the first line to the engine's first words before it is worth
    // starting again.
    std::chrono::milliseconds wake{2000};
    // While the engine has said nothing, the gap between two pokes.
    std::chrono::milliseconds poke{150};
    // The most one move is waited for, every start of the engine for it
    // included (its caller's budget).
    std::chrono::milliseconds move_wait{18000};
};

class Engine {
public:
    // Sends the handshake and a new game; on failure the pipe is closed.
    static Result<Engine> start(chesspipe::Pipe pipe, Strength strength, Options options = {});

    Engine(Engine&&) noexcept = default;
    Engine& operator=(Engine&&) noexcept = default;

    // Each queues its lines and writes what is due; the error is that of the
    // first line that could not be written (the later ones are dropped).
    Status new_game(Strength strength);
    Status set_strength(Strength strength);
    Status force();
    Status go();
    Status usermove(const chessboard::Move& move);
    Status undo(int count);
    // "quit", written at once; a failure is ignored.
    void quit();

    // Writes the queued lines that are due, or a poke.
    Status pump();
    // When the next queued line or poke is due; none with nothing to write.
    std::optional<Clock::time_point> next_write() const;
    // The lines written so far, and when the last one was, by the clock
    // that paces them.
    std::size_t lines_written() const noexcept { return written_; }
    std::optional<Clock::time_point> last_write() const noexcept { return last_write_; }
    // While a move is asked for: when it is overdue.
    std::optional<Clock::time_point> move_deadline() const;
    // While a move is asked for and its "go" has been written: when it was.
    std::optional<Clock::time_point> thinking_since() const noexcept { return go_written_; }
    // Whether the engine has said anything since it started.
    bool heard() const noexcept { return heard_; }
    // While the engine has said nothing since its first line: when it is
    // worth starting again.
    std::optional<Clock::time_point> wake_deadline() const;

    // The clocks of pacing and of the move asked for stand still while the
    // engine was stopped for a sleep.
    void postpone(Clock::duration stopped);

    // Moves, refusals and results in arrival order; answers to a command
    // from before the last new game or take-back are dropped.
    Result<std::vector<Reply>> replies();

    chesspipe::Pipe& pipe() noexcept { return pipe_; }
    pid_t pid() const noexcept { return pipe_.pid(); }

private:
    Engine(chesspipe::Pipe pipe, Options options)
        : pipe_(std::move(pipe)), options_(options), not_before_(Clock::now() + options.settle) {}
    Status queue(std::string line);
    bool line_due(Clock::time_point now) const;
    void fence();
    void wrote(Clock::time_point now);

    chesspipe::Pipe pipe_;
    Options options_;
    bool forced_ = false;
    std::deque<std::string> outbox_;
    std::optional<Clock::time_point> last_write_;
    std::size_t written_ = 0;
    Clock::time_point not_before_;  // the engine's start and its settle
    // Whether the engine has said anything yet, and when its first line was written.
    bool heard_ = false;
    std::optional<Clock::time_point> first_write_;
    Strength strength_;
    // "go" is queued or written and no move has come back since.
    bool go_pending_ = false;
    std::optional<Clock::time_point> go_written_;
    bool offers_ping_ = false;
    unsigned ping_ = 0;
    bool fenced_ = false;
};

}  // namespace velmar_chess::chessengine
