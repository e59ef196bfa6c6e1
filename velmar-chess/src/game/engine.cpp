#include "game/engine.h"

#include <algorithm>
#include <cstring>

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

// How soon the loop comes back for lines held or filler: the engine takes
// what it is given within a moment.
constexpr auto kAgain = std::chrono::milliseconds(5);

}  // namespace

Status Engine::pump() {
    // Before the engine's first word nothing but filler goes, unless it has
    // had its time to speak first, or has ended (its lines then fail as
    // lines to an engine that has gone do, and say so).
    if (!heard_ && Clock::now() < started_ + options_.wake && pipe_.running()) {
        fill();
        return {};
    }
    while (!outbox_.empty() && may_write(outbox_.front().size() + 1)) {
        const std::string line = std::move(outbox_.front());
        outbox_.pop_front();
        if (Status sent = write_line(line); !sent) {
            outbox_.clear();
            return sent;
        }
        // A fence's ping is answered for as every ping is.
        if (const auto n = starts_with(line, "ping ")
                               ? orvell_platform::number::parse_unsigned<unsigned>(std::string_view(line).substr(5))
                               : std::nullopt)
            pings_.push_back({*n, sent_});
        else
            ++written_;
    }
    return {};
}

void Engine::fill() {
    // Only into a pipe the engine has emptied: what it holds is then one
    // read of the engine's, and the write cannot block. A filler that cannot
    // be written is nobody's loss; the next real line says the engine has
    // gone.
    const auto unread = pipe_.unread();
    const auto room = pipe_.capacity();
    if (!unread || *unread != 0 || !room) return;
    static const std::string kNothing = [] {
        std::string s;
        for (std::size_t i = 0; i < kFiller / 2; ++i) s.append(1, '\0').push_back('\n');
        return s;
    }();
    (void)pipe_.write_raw(std::string_view(kNothing).substr(0, std::min(kNothing.size(), *room) & ~std::size_t{1}));
}

bool Engine::may_write(std::size_t bytes) {
    if (unanswered() + bytes <= kUnanswered) return true;
    if (offers_ping_) {
        // Past the bound the lines wait for the engine to answer for those
        // before them.
        if (pings_.empty()) write_ping();
        return false;
    }
    // An engine that takes no ping is given a line as it reads the last.
    const auto unread = pipe_.unread();
    return !unread || *unread == 0;
}

Status Engine::write_line(const std::string& line) {
    Status sent = pipe_.send(line);
    if (sent) sent_ += line.size() + 1;
    return sent;
}

void Engine::write_ping() {
    ++ping_;
    // A ping that cannot be written is as the line after it will be.
    if (!write_line("ping " + std::to_string(ping_))) return;
    pings_.push_back({ping_, sent_});
}

void Engine::answered(unsigned pong) {
    while (!pings_.empty() && pings_.front().number <= pong) {
        answered_ = std::max(answered_, pings_.front().through);
        pings_.pop_front();
    }
    if (fence_ && pong >= *fence_) fence_.reset();
}

std::optional<Clock::time_point> Engine::wake_deadline() const {
    if (heard_) return std::nullopt;
    return started_ + options_.wake;
}

std::optional<Clock::time_point> Engine::next_write() const {
    const auto now = Clock::now();
    // Filler while the engine may yet speak first; after that, as for an
    // engine that has spoken.
    if (const auto wake = started_ + options_.wake; !heard_ && now < wake) return std::min(now + kAgain, wake);
    if (outbox_.empty()) return std::nullopt;
    return now + kAgain;
}

std::optional<Clock::time_point> Engine::move_deadline() const {
    if (!go_pending_ || !asked_at_) return std::nullopt;
    return *asked_at_ + strength_.per_move() + options_.margin;
}

void Engine::postpone(Clock::duration stopped) {
    started_ += stopped;
    if (asked_at_) *asked_at_ += stopped;
}

void Engine::fence() {
    if (!offers_ping_) return;
    // The fence's ping goes in its place among the lines.
    ++ping_;
    fence_ = ping_;
    outbox_.push_back("ping " + std::to_string(ping_));
}

Status Engine::new_game(Strength strength) {
    outbox_.push_back("new");
    forced_ = false;
    held_ = 0;
    go_pending_ = false;
    asked_at_.reset();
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
    asked_at_ = Clock::now();
    return queue("go");
}

Status Engine::usermove(const chessboard::Move& move) {
    if (Status s = force(); !s) return s;
    ++held_;
    return queue("usermove " + move.to_text());
}

Status Engine::set_board(const chessboard::Board& board) {
    if (Status s = force(); !s) return s;
    held_ = 0;
    return queue("setboard " + board.to_fen());
}

Status Engine::undo(int count) {
    if (Status s = force(); !s) return s;
    go_pending_ = false;
    asked_at_.reset();
    for (int i = 0; i < count; ++i) outbox_.push_back("undo");
    held_ -= std::min(held_, static_cast<std::size_t>(count > 0 ? count : 0));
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
    const bool first_words = !heard_ && !lines->empty();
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
            } else if (starts_with(t, "pong ")) {
                if (const auto n = orvell_platform::number::parse_unsigned<unsigned>(text::trim(t.substr(5))))
                    answered(*n);
            }
            continue;
        }
        // Said before the engine read the last new game or take-back.
        if (fence_) continue;
        go_pending_ = false;
        asked_at_.reset();
        if (r.kind == Reply::Kind::Move) {
            ++held_;
            forced_ = false;
            if (Status s = force(); !s) return orvell_platform::fail(s.error());
        }
        kept.push_back(std::move(r));
    }
    // The lines held for the engine's first word go with it, and those held
    // for a pong with that.
    if (first_words || !outbox_.empty())
        if (Status s = pump(); !s) return orvell_platform::fail(s.error());
    return kept;
}

}  // namespace velmar_chess::chessengine
