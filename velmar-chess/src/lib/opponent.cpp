/*
 * Drives a gnuchess child process on behalf of a Game: it spawns the engine, replays the moves so
 * far, passes on each user action and plays the replies back. The same replay helper serves the
 * first start and the restart after a missed deadline, so both bring the engine to the position by
 * one path. carry_out sends, poll reads and checks the deadline, and next_due tells the loop when
 * to call again. Failures are logged here and come back as an empty optional, false or
 * Verdict::Leave, leaving the exit to the caller.
 */
#include "opponent.h"

#include <signal.h>
#include <unistd.h>

#include <climits>

#include "orvell_platform/text.h"
#include "orvell_platform_linux/log.h"
#include "save.h"

namespace velmar_chess {

using chessengine::Clock;
using chessengine::Engine;
using chessengine::Reply;
using chessgame::Effect;
using chessgame::Game;

namespace {

void say(const std::string& line) { orvell_platform_linux::log::say("velmar-chess: " + line); }

// The engine and the game's moves replayed into it (with no "go").
std::optional<Engine> begin(const std::filesystem::path& dir, const Game& game, chessengine::Options options) {
    auto pipe = chesspipe::Pipe::spawn((dir / "gnuchess").string(), dir.string());
    if (!pipe) {
        say(pipe.error().text());
        say("the image was built without out/gnuchess (scripts/bootstrap installs Debian's gnuchess, and the "
            "app's folder takes a copy of /usr/games/gnuchess)");
        return std::nullopt;
    }
    auto engine = Engine::start(std::move(*pipe), game.strength(), options);
    if (!engine) {
        say("the engine would not take the handshake: " + engine.error().text());
        return std::nullopt;
    }
    for (const chessboard::Move& m : game.moves()) {
        const std::string text = m.to_text();
        const auto again = chessboard::Move::parse(text);
        if (!again) continue;
        if (auto sent = engine->usermove(*again); !sent) {
            say("the engine would not take " + text + ": " + sent.error().text());
            return std::nullopt;
        }
    }
    if (!game.moves().empty()) say("the engine has the same " + std::to_string(game.moves().size()) + " moves");
    return std::move(*engine);
}

}  // namespace

std::filesystem::path engine_directory() {
    // A variable holding only blanks counts as unset.
    if (const char* dir = std::getenv("VELMAR_APP_DIR"); dir && !orvell_platform::text::trim(dir).empty()) return dir;
    char self[PATH_MAX];
    // readlink writes no terminating zero, so the path is built from the returned length.
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) return std::filesystem::path(std::string(self, static_cast<std::size_t>(n))).parent_path();
    return ".";
}

std::optional<Opponent> Opponent::start(const std::filesystem::path& dir, const Game& game,
                                        chessengine::Options options) {
    auto engine = begin(dir, game, options);
    if (!engine) return std::nullopt;
    return Opponent(dir, std::move(*engine), options);
}

// The effect has already been applied to the game, so what gets saved is the position after the
// action. A failed send returns Leave before the save, and Nothing neither sends nor saves.
Verdict Opponent::carry_out(const Effect& effect, const Game& game, const std::filesystem::path& save) {
    orvell_platform::Status done;
    switch (effect.kind) {
    case Effect::Kind::Nothing: return Verdict::Stay;
    case Effect::Kind::Moved:
        // A new user move earns its own restart, even if the previous move used one up.
        restarted_ = false;
        done = engine_->usermove(effect.move);
        if (done) done = engine_->go();
        break;
    case Effect::Kind::TookBack: done = engine_->undo(effect.count); break;
    case Effect::Kind::NewGame: done = engine_->new_game(game.strength()); break;
    case Effect::Kind::StrengthChanged: done = engine_->set_strength(effect.strength); break;
    }
    if (!done) {
        say(done.error().text());
        say("the engine stopped listening.");
        return Verdict::Leave;
    }
    // A change of strength is written at once too: it would otherwise be
    // lost with a game that sees no further save point.
    save_game(save, game);
    return Verdict::Stay;
}

Verdict Opponent::poll(Game& game, const std::filesystem::path& save) {
    auto replies = engine_->replies();
    if (!replies) {
        say("could not read the engine: " + replies.error().text());
        return Verdict::Leave;
    }
    if (engine_->restarts() != restarts_told_) {
        restarts_told_ = engine_->restarts();
        say("the engine said nothing after its start; started it again");
    }
    // Replies are played before the checks below, so a move that arrived just ahead of the
    // deadline or the engine's exit still counts.
    for (const Reply& r : *replies) {
        switch (r.kind) {
        case Reply::Kind::Move:
            if (game.play_engine_move(r.move)) {
                save_game(save, game);
            } else {
                say("the engine played " + r.move.to_text() + ", which is not legal in " + game.current().to_fen() +
                    ". The board stands and the game cannot go on.");
                game.stop_waiting();
            }
            break;
        case Reply::Kind::Rejected:
            say("the engine says " + r.text);
            game.stop_waiting();
            break;
        case Reply::Kind::Outcome:
            say("the engine calls it: " + r.text);
            game.stop_waiting();
            break;
        case Reply::Kind::Other: break;
        }
    }
    // Past this point only a game still waiting for a move matters; an exited engine goes
    // unreported here while it is the user's turn.
    if (game.mode() != chessgame::Mode::Thinking) return Verdict::Stay;
    if (!engine_->pipe().running()) {
        say("the engine has stopped. Leaving rather than waiting for a move.");
        return Verdict::Leave;
    }
    const auto deadline = engine_->move_deadline();
    if (!deadline || Clock::now() < *deadline) return Verdict::Stay;
    if (restarted_) {
        say("the engine is silent again. The board stands and the game cannot go on.");
        game.stop_waiting();
        return Verdict::Stay;
    }
    say("the engine has not moved in time; starting it again");
    return restart(game) ? Verdict::Stay : Verdict::Leave;
}

bool Opponent::restart(Game& game) {
    // Set before the new go(), so if that move also misses its deadline, poll takes the give-up
    // branch instead of restarting again.
    restarted_ = true;
    engine_->quit();
    engine_->pipe().close();
    auto engine = begin(dir_, game, options_);
    // engine_ still holds the old, closed engine here, so the caller can go on to leave() without
    // touching an empty optional.
    if (!engine) return false;
    engine_ = std::move(*engine);
    // Kept at 1 against a new engine's 0, it would make poll log a restart that never happened.
    restarts_told_ = 0;  // a fresh engine counts its own
    if (auto asked = engine_->go(); !asked) {
        say(asked.error().text());
        say("the engine stopped listening.");
        return false;
    }
    return true;
}

// Picks the earliest of the deadlines that are set: with 40 ms, none and 900 ms ahead, it gives
// the one at 40 ms. Empty means the engine sets no limit on the wait.
std::optional<Clock::time_point> Opponent::next_due() const {
    std::optional<Clock::time_point> due;
    for (auto at : {engine_->next_write(), engine_->move_deadline(), engine_->wake_deadline()}) {
        if (at && (!due || *at < *due)) due = at;
    }
    return due;
}

void Opponent::stop() {
    ::kill(engine_->pid(), SIGSTOP);
    stopped_at_ = Clock::now();
}

void Opponent::resume() {
    ::kill(engine_->pid(), SIGCONT);
    // The time spent stopped must not count as the engine's silence: stopped at 100 s and resumed
    // at 160 s on Clock, it passes 60 s to postpone. Without an earlier stop() nothing is shifted.
    if (stopped_at_) engine_->postpone(Clock::now() - *stopped_at_);
    stopped_at_.reset();
}

void Opponent::leave() {
    engine_->quit();
    engine_->pipe().close();
}

}  // namespace velmar_chess
