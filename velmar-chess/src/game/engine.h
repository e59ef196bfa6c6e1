// The xboard (version 2) dialogue with GNU Chess over the engine's pipe.
//
// The user plays White, the engine Black; the engine is kept in force mode
// and moves only when told "go". Every move it plays is checked by the game
// before it counts: the engine is an opponent, not a referee.
//
// Two things GNU Chess 6.2.7 needs that the plain protocol does not say:
// - It hangs as it starts unless its input keeps coming. Its input thread
//   reads stdin with fgets(), holding stdin's lock while it waits in read();
//   its adapter thread, still starting, calls setbuf(stdin, NULL), which
//   waits for that lock, and its main thread waits for the adapter. A line
//   that arrives frees the lock only between the fgets() that returns it and
//   the next, a few microseconds, so the adapter gets it by luck (on a busy
//   machine, one line in fifty or fewer); and when it does, setbuf() throws
//   away whatever else stdin's buffer held: lines that came together are
//   lost.
//   The way through is lines GNU Chess passes on as nothing, a NUL and a
//   newline: a pipe full of them keeps the input thread going round without
//   waiting, the lock free most of the time, until the adapter has it (a
//   few milliseconds, tens on a loaded machine or a single core). Its main
//   thread printed "Chess" before all this, and setbuf(stdout, NULL), right
//   after the one on stdin, sends it out: the engine's first word means
//   stdin is its own again and nothing written from then on is lost. So the
//   engine gets filler, `kFiller` bytes whenever it has read all it was
//   given, and every line waits, until it has said something; an engine that
//   speaks only when spoken to gets its lines once `wake` has passed, when a
//   silent GNU Chess is worth starting again (the caller does that).
// - Its front end keeps the input it has not acted on in 4 KiB, filled
//   without a bound, and acts on one line every 100 us or more; more lines
//   than that waiting for it (a long game's replay written whole) overflow
//   it, and it aborts. So at most `kUnanswered` bytes go out beyond what it
//   has acted on: when it offers "ping", a "ping N" goes at that bound and
//   the rest waits for its "pong N"; an engine that offers none is given a
//   line past the bound only once it has read the one before.
// Nothing in the protocol ties an answer to the command it answers: a move
// the engine found before it read "new" or "undo" would be taken for a move
// in the new position. When the engine offers "ping", a new game and a
// take-back end with "ping N", and whatever it says before the matching
// "pong N" is dropped.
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
    // Added to the strength's time per move before an engine that has not
    // moved is worth starting again.
    std::chrono::milliseconds margin{5000};
    // From the engine's start to its first word: past it, a silent engine
    // is worth starting again, and the lines held for its word go to it.
    std::chrono::milliseconds wake{2000};
    // The most one move is waited for, every start of the engine for it
    // included (its caller's budget).
    std::chrono::milliseconds move_wait{18000};
};

class Engine {
public:
    // Filler written at a time, while the engine has said nothing.
    static constexpr std::size_t kFiller = 4096;
    // Bytes of lines written beyond those the engine has answered for.
    static constexpr std::size_t kUnanswered = 2048;

    // Queues the handshake and a new game; the lines go once the engine has
    // spoken. On failure the pipe is closed.
    static Result<Engine> start(chesspipe::Pipe pipe, Strength strength, Options options = {});

    Engine(Engine&&) noexcept = default;
    Engine& operator=(Engine&&) noexcept = default;

    // Each queues its lines and writes what may go; the error is that of the
    // first line that could not be written (the later ones are dropped).
    Status new_game(Strength strength);
    Status set_strength(Strength strength);
    Status force();
    Status go();
    Status usermove(const chessboard::Move& move);
    Status undo(int count);
    // The game from this position on ("setboard"), in force mode; the
    // moves before it are none of the engine's (they cannot be taken back).
    Status set_board(const chessboard::Board& board);
    // The half-moves the engine holds since its new game or position: those
    // it can take back, and those that count towards what it keeps.
    std::size_t moves_held() const noexcept { return held_; }
    // "quit", written at once; a failure is ignored.
    void quit();

    // Writes the queued lines that may go, or filler to an engine that has
    // said nothing.
    Status pump();
    // When the loop must come back for lines held or filler; none with
    // nothing to write.
    std::optional<Clock::time_point> next_write() const;
    // The lines written so far (filler and pings not counted).
    std::size_t lines_written() const noexcept { return written_; }
    // Bytes written that the engine has not answered for yet.
    std::size_t unanswered() const noexcept { return sent_ - answered_; }
    // While a move is asked for: when it is overdue.
    std::optional<Clock::time_point> move_deadline() const;
    // While a move is asked for: when its "go" was asked.
    std::optional<Clock::time_point> thinking_since() const noexcept { return asked_at_; }
    // Whether the engine has said anything since it started.
    bool heard() const noexcept { return heard_; }
    // While the engine has said nothing: when it is worth starting again.
    std::optional<Clock::time_point> wake_deadline() const;

    // The clocks of the engine's start and of the move asked for stand
    // still while the engine was stopped for a sleep.
    void postpone(Clock::duration stopped);

    // Moves, refusals and results in arrival order; answers to a command
    // from before the last new game or take-back are dropped.
    Result<std::vector<Reply>> replies();

    chesspipe::Pipe& pipe() noexcept { return pipe_; }
    pid_t pid() const noexcept { return pipe_.pid(); }

private:
    Engine(chesspipe::Pipe pipe, Options options) : pipe_(std::move(pipe)), options_(options), started_(Clock::now()) {}
    Status queue(std::string line);
    // Whether the next line, of `bytes` with its end, may go now; writes the
    // ping that lets it go later.
    bool may_write(std::size_t bytes);
    Status write_line(const std::string& line);
    void write_ping();
    void fill();
    void fence();
    void answered(unsigned pong);

    chesspipe::Pipe pipe_;
    Options options_;
    bool forced_ = false;
    std::size_t held_ = 0;
    std::deque<std::string> outbox_;
    std::size_t written_ = 0;
    Clock::time_point started_;
    bool heard_ = false;
    Strength strength_;
    // "go" is queued or written and no move has come back since.
    bool go_pending_ = false;
    std::optional<Clock::time_point> asked_at_;
    bool offers_ping_ = false;
    unsigned ping_ = 0;
    // The pings written and not answered yet, each with the bytes written
    // up to its end.
    struct Ping {
        unsigned number;
        std::size_t through;
    };
    std::deque<Ping> pings_;
    std::size_t sent_ = 0;      // bytes of lines and pings written
    std::size_t answered_ = 0;  // of them, those up to the last ping answered
    // The ping whose pong ends the dropping of answers, while one is due.
    std::optional<unsigned> fence_;
};

}  // namespace velmar_chess::chessengine
