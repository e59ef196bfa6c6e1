#include "game/blocksgame.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <span>

#include <fmt/format.h>

#include "orvell_platform/number.h"
#include "orvell_platform/text.h"
#include "velmar_ui/services/seeded_rng.h"

namespace velmar_blocks::blocksgame {

namespace {

using velmar_ui::seeded::Rng;

constexpr std::uint32_t clear_points[5] = {0, 40, 100, 300, 1200};
constexpr std::uint32_t pace_ms[10] = {800, 733, 667, 600, 533, 467, 400, 333, 267, 200};

std::string_view trim(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

const char* yes_no(bool b) { return b ? "yes" : "no"; }

}  // namespace

std::uint32_t fall_pace_ms(std::uint32_t lines) { return pace_ms[std::min<std::uint32_t>(lines / 10, 9)]; }

Piece spawn(Kind kind) { return Piece{0, kind == Kind::O ? 4 : 3, 0, kind}; }

Kind Game::deal() {
    if (bag.empty()) {
        Kind seven[7] = {Kind::I, Kind::J, Kind::L, Kind::O, Kind::S, Kind::T, Kind::Z};
        Rng rng{luck};
        velmar_ui::seeded::shuffle(rng, std::span<Kind>(seven));
        luck = rng.state;
        bag.assign(std::begin(seven), std::end(seven));
    }
    Kind k = bag.back();
    bag.pop_back();
    return k;
}

Game Game::make(std::uint64_t seed, std::uint32_t best) {
    Game g;
    g.luck = Rng::from_seed(seed).state;
    Kind first = g.deal();
    g.next = g.deal();
    g.piece = spawn(first);
    g.games = 1;
    g.best = best;
    return g;
}

void Game::restart(std::uint64_t seed) {
    const std::uint32_t count = games;
    *this = make(seed, best);
    games = count + 1;
}

bool Game::shift(std::int32_t columns) {
    if (paused || over) return false;
    auto moved = field.shifted(piece, columns);
    if (!moved) return false;
    piece = *moved;
    return true;
}

bool Game::turn(bool clockwise) {
    if (paused || over) return false;
    auto t = field.turned(piece, clockwise);
    if (!t) return false;
    piece = *t;
    return true;
}

bool Game::step_down() {
    if (paused || over) return false;
    auto lower = field.lowered(piece);
    if (!lower) return false;
    piece = *lower;
    return true;
}

bool Game::fall() {
    if (paused || over) return false;
    if (auto lower = field.lowered(piece)) {
        piece = *lower;
    } else {
        lock_piece();
    }
    return true;
}

bool Game::hard_drop() {
    if (paused || over) return false;
    piece = field.dropped(piece);
    lock_piece();
    return true;
}

bool Game::hold_piece() {
    if (held || paused || over) return false;
    Kind incoming;
    if (hold) {
        incoming = *hold;
    } else {
        incoming = next;
        next = deal();
    }
    hold = piece.kind;
    piece = spawn(incoming);
    held = true;
    if (!field.fits(piece)) over = true;
    return true;
}

void Game::lock_piece() {
    const Board::Locked locked = field.lock(piece);
    locks += 1;
    if (locked.rows_cleared > 0) {
        const std::uint32_t level = lines / 10;
        score += clear_points[std::min<std::uint32_t>(locked.rows_cleared, 4)] * (level + 1);
        lines += locked.rows_cleared;
    }
    best = std::max(best, score);
    if (locked.above_field) {
        over = true;
        return;
    }
    piece = spawn(next);
    next = deal();
    held = false;
    if (!field.fits(piece)) over = true;
}

std::string Game::status() const {
    const std::string pieces = orvell_platform::text::counted(locks, "piece", "pieces");
    if (over) return fmt::format("No room left. {} in {}.", score, pieces);
    if (paused) return "Paused. Tap Resume.";
    if (locks == 0) return "Turn with the bottom buttons.";
    return fmt::format("{}, {} ms a row.", pieces, fall_pace_ms(lines));
}

std::string Game::to_text() const {
    std::string bag_letters, hold_letter;
    for (Kind k : bag) bag_letters += blocksboard::letter_of(k);
    if (hold) hold_letter = blocksboard::letter_of(*hold);
    return fmt::format(
        "# The Blocks app's saved game (round 41d). One game, kept on the card.\n"
        "# best= outlives the game it was set in, which is what a best score is.\n"
        "# luck= is the bag's own generator state, so a resumed game carries on\n"
        "# with the pieces it was going to get rather than starting its luck again,\n"
        "# and bag= is what is left of the bag it was dealing from.\n"
        "version=1\nscore={}\nbest={}\nlines={}\nlocks={}\ngames={}\nover={}\npaused={}\nheld={}\n"
        "piece={}\nturn={}\nrow={}\ncol={}\nnext={}\nhold={}\nbag={}\nluck={}\nfield={}\n",
        score, best, lines, locks, games, yes_no(over), yes_no(paused), yes_no(held),
        blocksboard::letter_of(piece.kind), piece.turn, piece.row, piece.col, blocksboard::letter_of(next), hold_letter,
        bag_letters, luck, field.to_text());
}

std::optional<std::string_view> value_of(std::string_view text, std::string_view key) {
    while (!text.empty()) {
        std::size_t nl = text.find('\n');
        std::string_view line = trim(text.substr(0, nl));
        if (line.size() > key.size() && line.substr(0, key.size()) == key && line[key.size()] == '=') {
            return trim(line.substr(key.size() + 1));
        }
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return std::nullopt;
}

std::optional<std::uint32_t> best_in(std::string_view text) {
    while (!text.empty()) {
        std::size_t nl = text.find('\n');
        std::string_view line = trim(text.substr(0, nl));
        if (line.substr(0, 5) == "best=") {
            if (auto v = orvell_platform::number::parse_unsigned<std::uint32_t>(trim(line.substr(5)))) return v;
        }
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return std::nullopt;
}

std::expected<Game, std::string> Game::from_text(std::string_view text) {
    using blocksboard::kind_from_letter;
    using orvell_platform::text::quoted_char;
    const auto quoted_text = [](std::string_view v) { return orvell_platform::text::quoted(v); };
    auto fail = [](std::string s) { return std::unexpected(std::move(s)); };

    auto number = [&](std::string_view key) -> std::expected<std::int64_t, std::string> {
        auto v = value_of(text, key);
        if (!v) return std::unexpected(fmt::format("the saved game names no {}", key));
        auto n = orvell_platform::number::parse_signed<std::int64_t>(*v);
        if (!n) return std::unexpected(fmt::format("the saved game's {} is not a number", key));
        return *n;
    };
    auto kind = [&](std::string_view key) -> std::expected<Kind, std::string> {
        auto v = value_of(text, key);
        if (!v) return std::unexpected(fmt::format("the saved game names no {}", key));
        std::size_t i = 0;
        char32_t first = v->empty() ? U' ' : orvell_platform::text::decode_utf8(*v, i);
        auto k = kind_from_letter(first);
        if (!k)
            return std::unexpected(fmt::format("the saved game's {} is {}, which is no piece", key, quoted_text(*v)));
        return *k;
    };

    Game g;
    std::string_view version = value_of(text, "version").value_or("");
    if (version != "1") {
        return fail(fmt::format("the saved game says version={} and this app writes version=1", quoted_text(version)));
    }
    auto field_text = value_of(text, "field");
    if (!field_text) return fail("the saved game names no field");
    auto field = Board::from_text(*field_text);
    if (!field) return fail(field.error());
    g.field = *field;

    auto turn = number("turn");
    if (!turn) return fail(turn.error());
    if (*turn < 0 || *turn > 3) return fail(fmt::format("the saved game's turn is {}, and there are four", *turn));
    auto piece = kind("piece");
    if (!piece) return fail(piece.error());
    auto row = number("row");
    if (!row) return fail(row.error());
    auto col = number("col");
    if (!col) return fail(col.error());
    // A box may reach four rows above the field and four columns left of
    // it, never further; beyond that the cells' arithmetic would overflow.
    if (*row < -4 || *row > 19) return fail(fmt::format("the saved game's row is {}, which is off the field", *row));
    if (*col < -4 || *col > 9) return fail(fmt::format("the saved game's col is {}, which is off the field", *col));
    g.piece = Piece{static_cast<std::int32_t>(*row), static_cast<std::int32_t>(*col), static_cast<std::uint8_t>(*turn),
                    *piece};

    if (auto h = value_of(text, "hold"); h && !h->empty()) {
        std::size_t i = 0;
        char32_t c = orvell_platform::text::decode_utf8(*h, i);
        auto k = kind_from_letter(c);
        if (!k) return fail(fmt::format("the saved game's hold is {}, which is no piece", quoted_char(c)));
        g.hold = *k;
    }
    if (auto b = value_of(text, "bag")) {
        for (std::size_t i = 0; i < b->size();) {
            char32_t c = orvell_platform::text::decode_utf8(*b, i);
            auto k = kind_from_letter(c);
            if (!k) return fail(fmt::format("the saved game's bag holds {}, which is no piece", quoted_char(c)));
            g.bag.push_back(*k);
        }
    }
    auto score = number("score");
    if (!score) return fail(score.error());
    auto best = number("best");
    if (!best) return fail(best.error());
    auto next = kind("next");
    if (!next) return fail(next.error());
    g.held = value_of(text, "held") == std::optional<std::string_view>("yes");
    auto lines = number("lines");
    if (!lines) return fail(lines.error());
    g.over = value_of(text, "over") == std::optional<std::string_view>("yes");
    auto locks = number("locks");
    if (!locks) return fail(locks.error());
    auto games = number("games");
    if (!games) return fail(games.error());
    auto luck_text = value_of(text, "luck");
    if (!luck_text) return fail("the saved game names no luck");
    auto luck = orvell_platform::number::parse_unsigned<std::uint64_t>(*luck_text);
    if (!luck) return fail("the saved game's luck is not a number");

    g.score = static_cast<std::uint32_t>(*score);
    g.best = std::max(static_cast<std::uint32_t>(*best), g.score);
    g.next = *next;
    g.lines = static_cast<std::uint32_t>(*lines);
    g.locks = static_cast<std::uint32_t>(*locks);
    g.games = static_cast<std::uint32_t>(*games);
    g.luck = Rng::from_seed(*luck).state;
    g.paused = true;
    return g;
}

}  // namespace velmar_blocks::blocksgame
