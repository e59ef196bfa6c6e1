#include "game/engine.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "orvell_platform/number.h"
#include "orvell_platform/text.h"

namespace velmar_chess::chessengine {

namespace text = orvell_platform::text;

std::optional<Strength> Strength::from_name(std::string_view name) {
    if (name == "Gentle") return Strength::Gentle;
    if (name == "Steady") return Strength::Steady;
    if (name == "Hard") return Strength::Hard;
    return std::nullopt;
}

std::string_view Strength::name() const {
    switch (value) {
        case Gentle:
            return "Gentle";
        case Hard:
            return "Hard";
        default:
            return "Steady";
    }
}

int Strength::depth() const { return value == Gentle ? 1 : value == Hard ? 6 : 3; }

std::chrono::seconds Strength::per_move() const {
    return std::chrono::seconds(value == Gentle ? 1 : value == Hard ? 12 : 4);
}

Strength Strength::next() const { return value == Gentle ? Steady : value == Steady ? Hard : Gentle; }

namespace {

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool ascii_iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The first 12 bytes, when they end on a whole character.
std::optional<std::string_view> first_twelve(std::string_view t) {
    if (t.size() < 12) return std::nullopt;
    if (t.size() > 12 && (static_cast<unsigned char>(t[12]) & 0xc0) == 0x80) return std::nullopt;
    return t.substr(0, 12);
}

}  // namespace

Reply parse_reply(std::string_view line) {
    const std::string_view t = text::trim(line);
    for (std::string_view prefix : {"move ", "My move is : ", "My move is: "}) {
        if (!starts_with(t, prefix)) continue;
        if (auto m = chessboard::Move::parse(text::trim(t.substr(prefix.size())))) {
            return {Reply::Kind::Move, *m, std::string(t)};
        }
        return {Reply::Kind::Other, {}, std::string(t)};
    }
    if (auto head = first_twelve(t);
        head && (ascii_iequal(*head, "Illegal move") || ascii_iequal(*head, "Invalid move"))) {
        return {Reply::Kind::Rejected, {}, std::string(t)};
    }
    if (starts_with(t, "Error ")) return {Reply::Kind::Rejected, {}, std::string(t)};
    if (starts_with(t, "1-0") || starts_with(t, "0-1") || starts_with(t, "1/2-1/2")) {
        return {Reply::Kind::Outcome, {}, std::string(t)};
    }
    if (starts_with(t, "resign")) return {Reply::Kind::Outcome, {}, "resign"};
    return {Reply::Kind::Other, {}, std::string(t)};
}

Result<Engine> Engine::start(chesspipe::Pipe pipe, Strength strength, Options options) {
    Engine e(std::move(pipe), options);
    Status said = e.queue("xboard");
    if (said) said = e.queue("protover 2");
    if (said) said = e.queue("random");
    if (said) said = e.new_game(strength);
    if (!said) {
        e.pipe_.close();
        return orvell_platform::fail(said.error());
    }
    return e;
}

Status Engine::queue(std::string line) {
    outbox_.push_back(std::move(line));
    return pump();
}

namespace {

// How long one pump waits, at most, for the engine to read the line before
// the next (it reads within a moment); past that the loop comes back.
constexpr auto kReadWait = std::chrono::milliseconds(20);
constexpr auto kReadCheck = std::chrono::microseconds(200);
// When the loop comes back for a line held behind an unread one.
constexpr auto kReadAgain = std::chrono::milliseconds(5);

}  // namespace

bool Engine::line_due(Clock::time_point now) const {
    if (now < not_before_) return false;
    if (!last_write_ || options_.pace.count() <= 0 || now >= *last_write_ + options_.pace) return true;
    if (!heard_) return false;
    const auto unread = pipe_.unread();
    return unread && *unread == 0;
}

Status Engine::pump() {
    const auto began = Clock::now();
    while (!outbox_.empty()) {
        const auto now = Clock::now();
        if (!line_due(now)) {
            // An engine that has spoken takes a line out of its pipe within
            // a moment: worth a short wait here rather than a pass of the loop.
            if (heard_ && now >= not_before_ && now < began + kReadWait) {
                std::this_thread::sleep_for(kReadCheck);
                continue;
            }
            break;
        }
        std::string line = std::move(outbox_.front());
        outbox_.pop_front();
        if (Status sent = pipe_.send(line); !sent) {
            outbox_.clear();
            return sent;
        }
        wrote(now);
        if (line == "go") go_written_ = now;
    }
    // An engine that has said nothing once its lines are out gets a poke.
    // One that cannot take it has gone, which the next real line says; the
    // poke itself is nobody's loss.
    if (const auto due = next_write(); outbox_.empty() && due && Clock::now() >= *due) {
        const auto now = Clock::now();
        if (pipe_.send("nopost"))
            wrote(now);
        else
            last_write_ = now;
    }
    return {};
}

void Engine::wrote(Clock::time_point now) {
    if (options_.after_line.count() > 0) std::this_thread::sleep_for(options_.after_line);
    last_write_ = now;
    ++written_;
    if (!first_write_) first_write_ = now;
}

std::optional<Clock::time_point> Engine::wake_deadline() const {
    if (heard_ || !first_write_) return std::nullopt;
    return *first_write_ + options_.wake;
}

std::optional<Clock::time_point> Engine::next_write() const {
    if (outbox_.empty()) {
        if (heard_ || !last_write_ || options_.poke.count() <= 0) return std::nullopt;
        return *last_write_ + options_.poke;
    }
    auto paced = last_write_ ? *last_write_ + options_.pace : Clock::now();
    if (heard_ && last_write_) paced = std::min(paced, *last_write_ + kReadAgain);
    return std::max(paced, not_before_);
}

std::optional<Clock::time_point> Engine::move_deadline() const {
    if (!go_pending_ || !go_written_) return std::nullopt;
    return *go_written_ + strength_.per_move() + options_.margin;
}

void Engine::postpone(Clock::duration stopped) {
    if (last_write_) *last_write_ += stopped;
    if (go_written_) *go_written_ += stopped;
    if (first_write_) *first_write_ += stopped;
    not_before_ += stopped;
}

void Engine::fence() {
    if (!offers_ping_) return;
    ++ping_;
    fenced_ = true;
    outbox_.push_back("ping " + std::to_string(ping_));
}

Status Engine::new_game(Strength strength) {
    outbox_.push_back("new");
    forced_ = false;
    go_pending_ = false;
    go_written_.reset();
    if (Status s = set_strength(strength); !s) return s;
    if (Status s = force(); !s) return s;
    fence();
    return pump();
}

Status Engine::set_strength(Strength strength) {
    strength_ = strength;
    outbox_.push_back("depth " + std::to_string(strength.depth()));
    return queue("st " + std::to_string(strength.per_move().count()));
}

Status Engine::force() {
    if (forced_) return {};
    forced_ = true;
    return queue("force");
}

Status Engine::go() {
    forced_ = false;
    go_pending_ = true;
    go_written_.reset();
    return queue("go");
}

Status Engine::usermove(const chessboard::Move& move) {
    if (Status s = force(); !s) return s;
    return queue("usermove " + move.to_text());
}

Status Engine::undo(int count) {
    if (Status s = force(); !s) return s;
    go_pending_ = false;
    go_written_.reset();
    for (int i = 0; i < count; ++i) outbox_.push_back("undo");
    if (count > 0) fence();
    return pump();
}

void Engine::quit() {
    outbox_.clear();
    (void)pipe_.send("quit");
}

Result<std::vector<Reply>> Engine::replies() {
    if (Status s = pump(); !s) return orvell_platform::fail(s.error());
    auto lines = pipe_.read_lines();
    if (!lines) return orvell_platform::fail(lines.error());
    if (!lines->empty()) heard_ = true;
    std::vector<Reply> kept;
    for (const std::string& line : *lines) {
        Reply r = parse_reply(line);
        if (r.kind == Reply::Kind::Other) {
            const std::string_view t = r.text;
            if (starts_with(t, "feature ")) {
                for (std::string_view rest = t; !rest.empty();) {
                    const std::size_t gap = rest.find(' ');
                    if (rest.substr(0, gap) == "ping=1") offers_ping_ = true;
                    rest = gap == std::string_view::npos ? std::string_view() : rest.substr(gap + 1);
                }
            } else if (fenced_ && starts_with(t, "pong ")) {
                const auto n = orvell_platform::number::parse_unsigned<unsigned>(text::trim(t.substr(5)));
                if (n && *n == ping_) fenced_ = false;
            }
            continue;
        }
        // Said before the engine read the last new game or take-back.
        if (fenced_) continue;
        go_pending_ = false;
        go_written_.reset();
        if (r.kind == Reply::Kind::Move) {
            forced_ = false;
            if (Status s = force(); !s) return orvell_platform::fail(s.error());
        }
        kept.push_back(std::move(r));
    }
    return kept;
}

}  // namespace velmar_chess::chessengine
