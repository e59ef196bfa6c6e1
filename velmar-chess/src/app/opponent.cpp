#include "app/opponent.h"

#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstdio>

#include "orvell_platform/text.h"
#include "orvell_platform_linux/log.h"

namespace velmar_chess {

using chessengine::Clock;
using chessengine::Engine;
using chessengine::Reply;
using chessgame::Effect;
using chessgame::Game;
using chessgame::Mode;

namespace {

void say(const std::string& line) { orvell_platform_linux::log::say("velmar-chess: " + line); }

void stopped_listening(const orvell_platform::Error& error) {
    say(error.text());
    say("the engine stopped listening.");
}

// GNU Chess keeps 600 half-moves of a game and writes past them unchecked:
// it dies at the next move, and at every start a longer game is replayed
// into it. So it holds at most kEngineHolds of them: a longer game goes to
// it as the position kLastMoves before its end and those moves (which a
// take-back undoes), and a game that grows past the bound again, or is
// taken back past what the engine holds, is given to it so once more.
constexpr std::size_t kEngineHolds = 500;
constexpr std::size_t kLastMoves = 100;

// The game's moves into an engine at its new game (with no "go"); false
// when it would not take them, and said.
bool give_game(Engine& engine, const Game& game) {
    const std::vector<chessboard::Move>& moves = game.moves();
    std::size_t from = 0;
    if (moves.size() > kEngineHolds) {
        from = moves.size() - kLastMoves;
        if (auto set = engine.set_board(game.positions()[from]); !set) {
            say("the engine would not take the position " + game.positions()[from].to_fen() + ": " +
                set.error().text());
            return false;
        }
        say("the game's " + std::to_string(moves.size()) +
            " half-moves are more than the engine keeps: it has the "
            "position after " +
            std::to_string(from) + " of them and the last " + std::to_string(kLastMoves));
    }
    for (std::size_t k = from; k < moves.size(); ++k) {
        const std::string text = moves[k].to_text();
        const auto again = chessboard::Move::parse(text);
        if (!again) continue;
        if (auto sent = engine.usermove(*again); !sent) {
            say("the engine would not take " + text + ": " + sent.error().text());
            return false;
        }
    }
    return true;
}

// The engine and the game's moves replayed into it (with no "go"), then
// asked to move when the game waits for it.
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
    if (!give_game(*engine, game)) return std::nullopt;
    if (!game.moves().empty() && game.moves().size() <= kEngineHolds)
        say("the engine has the same " + std::to_string(game.moves().size()) + " moves");
    if (game.mode() == Mode::Thinking) {
        if (auto asked = engine->go(); !asked) {
            stopped_listening(asked.error());
            return std::nullopt;
        }
    }
    return std::move(*engine);
}

std::string seconds(Clock::duration d) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", std::chrono::duration<double>(d).count());
    return text;
}

}  // namespace

std::filesystem::path engine_directory() {
    if (const char* dir = std::getenv("VELMAR_APP_DIR"); dir && !orvell_platform::text::trim(dir).empty()) return dir;
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) return std::filesystem::path(std::string(self, static_cast<std::size_t>(n))).parent_path();
    return ".";
}

std::optional<Opponent> Opponent::start(const std::filesystem::path& dir, Game& game, chessengine::Options options) {
    // Left while the engine thought, the game is the engine's to move.
    const bool its_move = game.await_engine();
    auto engine = begin(dir, game, options);
    if (!engine) return std::nullopt;
    Opponent opponent(dir, std::move(*engine), options);
    if (its_move) {
        say("the game on the card waits for the engine's move; asked for it");
        opponent.ask();
    }
    return opponent;
}

void Opponent::ask() {
    // An engine that has never spoken keeps the starts it has had: a silent
    // one is not started afresh for every move.
    if (engine_->heard()) starts_ = 1;
    asked_ = true;
    thought_before_ = {};
}

Clock::duration Opponent::thought(Clock::time_point now) const {
    const auto since = engine_->thinking_since();
    return thought_before_ + (since && now > *since ? now - *since : Clock::duration{});
}

Verdict Opponent::carry_out(const Effect& effect, const Game& game, const GameFile& save) {
    orvell_platform::Status done;
    switch (effect.kind) {
        case Effect::Kind::Nothing:
            return Verdict::Stay;
        case Effect::Kind::Moved:
            // (The game holds the move already.)
            if (engine_->moves_held() < kEngineHolds) {
                done = engine_->usermove(effect.move);
            } else {
                done = engine_->new_game(game.strength());
                if (done && !give_game(*engine_, game)) return Verdict::Leave;
            }
            if (done) done = engine_->go();
            if (done) ask();
            break;
        case Effect::Kind::TookBack:
            if (effect.count >= 0 && static_cast<std::size_t>(effect.count) <= engine_->moves_held()) {
                done = engine_->undo(effect.count);
            } else {
                done = engine_->new_game(game.strength());
                if (done && !give_game(*engine_, game)) return Verdict::Leave;
            }
            break;
        case Effect::Kind::NewGame:
            done = engine_->new_game(game.strength());
            break;
        case Effect::Kind::StrengthChanged:
            done = engine_->set_strength(effect.strength);
            break;
    }
    if (!done) {
        stopped_listening(done.error());
        return Verdict::Leave;
    }
    // A change of strength is written at once too: it would otherwise be
    // lost with a game that sees no further save point.
    save.save(game);
    return Verdict::Stay;
}

Verdict Opponent::poll(Game& game, const GameFile& save) {
    if (auto sent = engine_->pump(); !sent) {
        stopped_listening(sent.error());
        return Verdict::Leave;
    }
    auto replies = engine_->replies();
    if (!replies) {
        say("could not read the engine: " + replies.error().text());
        return Verdict::Leave;
    }
    for (const Reply& r : *replies) {
        switch (r.kind) {
            case Reply::Kind::Move:
                if (game.play_engine_move(r.move)) {
                    save.save(game);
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
            case Reply::Kind::Other:
                break;
        }
    }
    const bool waiting = game.mode() == Mode::Thinking;
    if (!waiting) asked_ = false;
    if (waiting && !engine_->pipe().running()) {
        say("the engine has stopped. Leaving rather than waiting for a move.");
        return Verdict::Leave;
    }
    const Clock::time_point now = Clock::now();
    if (waiting && asked_ && thought(now) >= options_.move_wait) {
        say("the engine is silent again, " + seconds(thought(now)) +
            " s of its thinking after the move was asked and over " + std::to_string(starts_) +
            (starts_ == 1 ? " start" : " starts") + ". The board stands and the game cannot go on.");
        game.stop_waiting();
        asked_ = false;
        return Verdict::Stay;
    }
    if (starts_ >= kStartsPerMove) return Verdict::Stay;
    if (const auto wake = engine_->wake_deadline(); wake && now >= *wake) {
        say("the engine has said nothing since it started; starting it again");
        return restart(game) ? Verdict::Stay : Verdict::Leave;
    }
    // A restart is worth it only while the budget leaves the engine its
    // time to think.
    const auto due = engine_->move_deadline();
    if (waiting && due && now >= *due && asked_ && options_.move_wait - thought(now) >= game.strength().per_move()) {
        say("the engine has not moved in time; starting it again");
        return restart(game) ? Verdict::Stay : Verdict::Leave;
    }
    return Verdict::Stay;
}

bool Opponent::restart(const Game& game) {
    thought_before_ = thought(Clock::now());
    engine_->quit();
    engine_->pipe().close();
    ++starts_;
    // Each later start of the budget is given longer to speak: on a busy
    // machine a start can be slow rather than hung.
    chessengine::Options options = options_;
    options.wake = options_.wake * (1 << (starts_ - 1));
    auto engine = begin(dir_, game, options);
    if (!engine) return false;
    engine_ = std::move(*engine);
    return true;
}

std::optional<Clock::time_point> Opponent::next_due() const {
    std::optional<Clock::time_point> due = engine_->next_write();
    // A deadline already past changed nothing in the last pass and would
    // only spin the loop.
    const Clock::time_point now = Clock::now();
    const auto bound = [&](std::optional<Clock::time_point> at) {
        if (at && *at > now && (!due || *at < *due)) due = at;
    };
    if (starts_ < kStartsPerMove) {
        bound(engine_->move_deadline());
        bound(engine_->wake_deadline());
    }
    if (const auto since = engine_->thinking_since(); asked_ && since)
        bound(*since + (options_.move_wait - thought_before_));
    return due;
}

void Opponent::stop() {
    ::kill(engine_->pid(), SIGSTOP);
    stopped_at_ = Clock::now();
}

void Opponent::resume() {
    ::kill(engine_->pid(), SIGCONT);
    if (stopped_at_) {
        const Clock::duration asleep = Clock::now() - *stopped_at_;
        // The thinking's clock is the engine's "go", moved on with it.
        engine_->postpone(asleep);
    }
    stopped_at_.reset();
}

void Opponent::leave() {
    engine_->quit();
    engine_->pipe().close();
}

}  // namespace velmar_chess
