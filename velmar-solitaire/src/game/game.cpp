/*
 * Plays one hand on a Board value and turns it into text and back. Draws and moves test legality
 * first and, when legal, push the whole old board onto the history through record(), so undo() is
 * a plain assignment. The seed, draw count, win count and credit flag sit outside Board and so
 * survive an undo. A move goes from card_at(), which finds a face-up card, through can_move() to
 * move_cards(), and send_up() uses that same path. When a save is read, each board line passes
 * parse() and check() before it enters the hand.
 */
#include "game/game.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <span>

#include <fmt/format.h>

#include "orvell_platform/number.h"
#include "velmar_ui/services/seeded_rng.h"

namespace velmar_solitaire::game {

namespace {

using orvell_platform::number::parse_unsigned;

// Ranks run from 0 (ace) to 12 (king): card 25 has rank 25 % 13 = 12 and suit 25 / 13 = 1, the
// king of hearts.
std::uint32_t rank_of(Card c) { return c % 13; }
std::uint32_t suit_of(Card c) { return c / 13; }

// Each card of the run is of the other colour than the one below it and one
// rank lower.
bool is_run(std::span<const Card> run) {
    // Starts at the second card, so an empty run or a single card passes. The 9 of hearts (21)
    // with the 8 of spades (7) on it passes too: red then black, and 7 + 1 == 8.
    for (std::size_t k = 1; k < run.size(); ++k) {
        if (is_red(run[k]) == is_red(run[k - 1]) || rank_of(run[k]) + 1 != rank_of(run[k - 1])) return false;
    }
    return true;
}

bool fits_on(const Pile& pile, Card first) {
    // An empty pile takes nothing but a king. The test comes first because back() needs a card.
    if (pile.empty()) return rank_of(first) == 12;
    const Card top = pile.back();
    return is_red(top) != is_red(first) && rank_of(first) + 1 == rank_of(top);
}

// A run of blanks counts as one separator, so an empty field can't be told from no field; the "-"
// of pile_text() is what keeps an empty pile's place in the line. The pieces are views into s,
// whose text must outlive them.
std::vector<std::string_view> split_blanks(std::string_view s) {
    std::vector<std::string_view> out;
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; };
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && blank(s[i])) ++i;
        std::size_t start = i;
        while (i < s.size() && !blank(s[i])) ++i;
        if (i > start) out.push_back(s.substr(start, i - start));
    }
    return out;
}

// Unlike split_blanks() this keeps empty pieces: "3,,5" gives three, and an empty text gives one.
std::vector<std::string_view> split_commas(std::string_view s) {
    std::vector<std::string_view> out;
    for (;;) {
        std::size_t comma = s.find(',');
        out.push_back(s.substr(0, comma));
        if (comma == std::string_view::npos) return out;
        s.remove_prefix(comma + 1);
    }
}

std::string pile_text(const Pile& p) {
    if (p.empty()) return "-";
    std::string out;
    for (std::size_t k = 0; k < p.size(); ++k) {
        if (k) out += ',';
        out += std::to_string(p[k]);
    }
    return out;
}

// Stops at the largest value instead of wrapping to 0, which for the win count would clash with
// the credit test in from_save().
std::uint64_t plus_one(std::uint64_t v) { return v == std::numeric_limits<std::uint64_t>::max() ? v : v + 1; }

}  // namespace

const char* suit_symbol(Card card) {
    static const char* const symbols[4] = {"\u2660", "\u2661", "\u2662", "\u2663"};
    // From 52 on, suit_of() gives 4 or more and would index past the four symbols.
    if (card >= 52) {
        std::fprintf(stderr, "solitaire: a card is 0 to 51, not %u\n", card);
        std::abort();
    }
    return symbols[suit_of(card)];
}

std::string rank_label(Card card) {
    static const char* const labels[13] = {"A", "2", "3", "4", "5", "6", "7", "8", "9", "10", "J", "Q", "K"};
    // Needs no range test: the remainder is below 13 for whatever value comes in.
    return labels[rank_of(card)];
}

bool is_red(Card card) { return suit_of(card) == 1 || suit_of(card) == 2; }

// Only the fields that matter for the kind are compared: two waste spots are the same whatever
// their index, while two cards of one tableau pile differ by position.
bool Spot::same(const Spot& o) const {
    if (kind != o.kind) return false;
    if (kind == Foundation) return index == o.index;
    if (kind == Tableau) return index == o.index && position == o.position;
    return true;
}

Game Game::deal(std::uint64_t seed, std::uint32_t draw_count, std::uint64_t wins) {
    Game g;
    g.seed = seed;
    g.wins = wins;
    // Whatever isn't 3 becomes 1, so a dealt hand has one of the two values from_save() accepts.
    g.draw_count = draw_count == 3 ? 3 : 1;
    std::array<Card, 52> deck;
    for (Card c = 0; c < 52; ++c) deck[c] = c;
    // The games' xorshift and Fisher-Yates from the top; a seed of 0 starts
    // this deal at 1, so seeds 0 and 1 deal the same hand.
    velmar_ui::seeded::Rng rng{seed == 0 ? 1 : seed};
    velmar_ui::seeded::shuffle(rng, std::span<Card>(deck));
    std::size_t end = deck.size();
    // Pass 0 gives a card to each of the 7 piles, pass 1 to piles 1 to 6, and so on, so pile i
    // ends with i + 1 cards. That takes 28 from the end of the deck and leaves 24 for the stock,
    // whose top card is its last.
    for (std::size_t pass = 0; pass < 7; ++pass) {
        for (std::size_t pile = pass; pile < 7; ++pile) g.board.tableau[pile].push_back(deck[--end]);
    }
    g.board.stock.assign(deck.begin(), deck.begin() + static_cast<std::ptrdiff_t>(end));
    // Pile i has i + 1 cards, so hiding i leaves just the top one face up.
    for (std::uint32_t i = 0; i < 7; ++i) g.board.hidden[i] = i;
    return g;
}

// Must run before the board is touched and only once the change is sure to happen. The counter
// goes up after the copy, so an undo brings back the old move count too. At the limit the oldest
// step is dropped.
void Game::record() {
    if (history.size() >= history_limit) history.pop_front();
    history.push_back(board);
    board.moves = plus_one(board.moves);
}

bool Game::is_won() const {
    // Counting is enough: can_move() and check() let a foundation hold only its own suit, from the
    // ace up.
    return std::all_of(board.foundations.begin(), board.foundations.end(),
                       [](const Pile& p) { return p.size() == 13; });
}

bool Game::draw() {
    if (is_won() || (board.stock.empty() && board.waste.empty())) return false;
    record();
    if (!board.stock.empty()) {
        // Takes fewer cards when the stock runs out: with two left, a draw of three moves two. The
        // whole draw is one undo step.
        for (std::uint32_t k = 0; k < draw_count && !board.stock.empty(); ++k) {
            board.waste.push_back(board.stock.back());
            board.stock.pop_back();
        }
    } else {
        // The waste turns over: the card drawn first is on top again.
        board.stock.assign(board.waste.rbegin(), board.waste.rend());
        board.waste.clear();
    }
    return true;
}

std::optional<Card> Game::card_at(const Spot& spot) const {
    switch (spot.kind) {
        // The stock gives no card, so can_move() refuses it as a source; its cards leave through
        // draw().
        case Spot::Stock:
            return std::nullopt;
        case Spot::Waste:
            if (board.waste.empty()) return std::nullopt;
            return board.waste.back();
        case Spot::Foundation:
            if (spot.index > 3 || board.foundations[spot.index].empty()) return std::nullopt;
            return board.foundations[spot.index].back();
        case Spot::Tableau: {
            if (spot.index > 6) return std::nullopt;
            const Pile& p = board.tableau[spot.index];
            // Positions below the hidden count are face down and give no card. Those above it
            // needn't be the top of the pile, since a run can be lifted from its middle.
            if (spot.position < board.hidden[spot.index] || spot.position >= p.size()) return std::nullopt;
            return p[spot.position];
        }
    }
    return std::nullopt;
}

bool Game::can_move(const Spot& from, const Spot& to) const {
    if (from.same(to) || is_won()) return false;
    auto card = card_at(from);
    if (!card) return false;
    std::span<const Card> run(&*card, 1);
    Card single = *card;
    // A tableau card takes everything above it along, so that whole tail has to be a run. A card
    // from the waste or a foundation moves alone.
    if (from.kind == Spot::Tableau) {
        const Pile& p = board.tableau[from.index];
        run = std::span<const Card>(p).subspan(from.position);
        if (!is_run(run)) return false;
    } else {
        run = std::span<const Card>(&single, 1);
    }
    switch (to.kind) {
        case Spot::Tableau:
            if (to.index > 6) return false;
            // The first test compares positions as well, so a move within one pile gets past it
            // and is refused here.
            if (from.kind == Spot::Tableau && from.index == to.index) return false;
            return fits_on(board.tableau[to.index], run.front());
        case Spot::Foundation:
            // A foundation's size is the rank it needs next. The 3 of hearts (15) has suit 1 and
            // rank 2, so it goes to foundation 1 when two cards lie there.
            return to.index <= 3 && run.size() == 1 && suit_of(run.front()) == to.index &&
                   rank_of(run.front()) == board.foundations[to.index].size();
        case Spot::Stock:
        case Spot::Waste:
            return false;
    }
    return false;
}

bool Game::move_cards(const Spot& from, const Spot& to) {
    if (!can_move(from, to)) return false;
    record();
    Pile moving;
    switch (from.kind) {
        case Spot::Waste:
            moving.push_back(board.waste.back());
            board.waste.pop_back();
            break;
        case Spot::Foundation:
            moving.push_back(board.foundations[from.index].back());
            board.foundations[from.index].pop_back();
            break;
        case Spot::Tableau: {
            Pile& p = board.tableau[from.index];
            // The tail is copied out before the resize drops it from the pile.
            moving.assign(p.begin() + from.position, p.end());
            p.resize(from.position);
            std::uint32_t& h = board.hidden[from.index];
            // Turns up the new top card when the face-up ones are gone. With 5 cards and 2 hidden,
            // lifting from position 2 leaves 2 cards and min(2, 1) = 1 hidden; lifting from
            // position 3 leaves 3 cards and still 2 hidden.
            h = p.empty() ? 0 : std::min<std::uint32_t>(h, static_cast<std::uint32_t>(p.size() - 1));
            break;
        }
        case Spot::Stock:
            break;
    }
    Pile& dest = to.kind == Spot::Tableau ? board.tableau[to.index] : board.foundations[to.index];
    dest.insert(dest.end(), moving.begin(), moving.end());
    // The credit flag isn't undone with the board, so undoing the last card and playing it again
    // doesn't count a second win.
    if (is_won() && !credited) {
        credited = true;
        wins = plus_one(wins);
    }
    return true;
}

bool Game::send_up(std::uint32_t foundation) {
    if (foundation > 3) return false;
    // The waste goes first, then the tableau tops from pile 0 on; the first legal card wins. A
    // refused try leaves the board and history as they were.
    if (move_cards(Spot::waste(), Spot::foundation(foundation))) return true;
    for (std::uint32_t i = 0; i < 7; ++i) {
        const Pile& p = board.tableau[i];
        if (p.empty()) continue;
        if (move_cards(Spot::tableau(i, static_cast<std::uint32_t>(p.size() - 1)), Spot::foundation(foundation))) {
            return true;
        }
    }
    return false;
}

bool Game::undo() {
    if (history.empty()) return false;
    board = history.back();
    history.pop_back();
    return true;
}

// Gives 15 fields: moves, hidden counts, stock, waste, 4 foundations and 7 tableau piles. parse()
// reads them in this order, so the two must change together.
std::string Board::render() const {
    std::string hidden_text;
    for (std::size_t i = 0; i < 7; ++i) {
        if (i) hidden_text += ',';
        hidden_text += std::to_string(hidden[i]);
    }
    std::string out = fmt::format("{} {} {} {}", moves, hidden_text, pile_text(stock), pile_text(waste));
    for (const Pile& f : foundations) out += " " + pile_text(f);
    for (const Pile& t : tableau) out += " " + pile_text(t);
    return out;
}

std::expected<Board, std::string> Board::parse(std::string_view line) {
    auto fail = [](const char* why) { return std::unexpected(std::string(why)); };
    const auto fields = split_blanks(line);
    if (fields.size() != 15) return fail("invalid board fields");
    Board b;
    auto moves = parse_unsigned<std::uint64_t>(fields[0]);
    if (!moves) return fail("invalid move count");
    b.moves = *moves;
    const auto hidden = split_commas(fields[1]);
    if (hidden.size() != 7) return fail("invalid hidden count");
    for (std::size_t i = 0; i < 7; ++i) {
        auto h = parse_unsigned<std::uint32_t>(hidden[i]);
        if (!h) return fail("invalid hidden count");
        b.hidden[i] = *h;
    }
    std::array<Pile*, 13> piles = {&b.stock,          &b.waste,          &b.foundations[0], &b.foundations[1],
                                   &b.foundations[2], &b.foundations[3], &b.tableau[0],     &b.tableau[1],
                                   &b.tableau[2],     &b.tableau[3],     &b.tableau[4],     &b.tableau[5],
                                   &b.tableau[6]};
    for (std::size_t k = 0; k < 13; ++k) {
        if (fields[2 + k] == "-") continue;
        const auto cards = split_commas(fields[2 + k]);
        for (std::string_view c : cards) {
            auto v = parse_unsigned<std::uint8_t>(c);
            if (!v) return fail("invalid card");
            piles[k]->push_back(*v);
        }
        if (piles[k]->size() > 52) return fail("oversized pile");
    }
    if (auto bad = b.check()) return std::unexpected(*bad);
    return b;
}

// The cards are tested before the piles, so the later tests can rely on 52 different cards from 0
// to 51.
std::optional<std::string> Board::check() const {
    std::array<bool, 52> seen{};
    const Pile* piles[13] = {&stock,          &waste,      &foundations[0], &foundations[1], &foundations[2],
                             &foundations[3], &tableau[0], &tableau[1],     &tableau[2],     &tableau[3],
                             &tableau[4],     &tableau[5], &tableau[6]};
    for (const Pile* p : piles) {
        for (Card c : *p) {
            // The range test must stay ahead of the lookup, as seen has only 52 entries.
            if (c > 51 || seen[c]) return "duplicate or invalid card";
            seen[c] = true;
        }
    }
    if (!std::all_of(seen.begin(), seen.end(), [](bool b) { return b; })) return "missing cards";
    for (std::uint32_t i = 0; i < 4; ++i) {
        for (std::size_t k = 0; k < foundations[i].size(); ++k) {
            if (foundations[i][k] != i * 13 + k) return "invalid foundation";
        }
    }
    for (std::uint32_t i = 0; i < 7; ++i) {
        const Pile& p = tableau[i];
        const std::uint32_t h = hidden[i];
        // Pile i starts with i hidden cards and play only lowers that number, so more than i can't
        // come from a deal. A pile with cards has at least one face up.
        if (h > i || (p.empty() && h != 0) || (!p.empty() && h >= p.size())) return "invalid hidden cards";
        if (!p.empty() && !is_run(std::span<const Card>(p).subspan(h))) return "invalid tableau";
    }
    return std::nullopt;
}

std::string Game::to_save() const {
    std::string out = fmt::format("solitaire 1 {} {} {} {} {}\n{}\n", draw_count, wins, credited ? "1" : "0", seed,
                                  history.size(), board.render());
    // Oldest first, so that from_save() can append in reading order and the last line is the next
    // step undone.
    for (const Board& b : history) out += b.render() + "\n";
    return out;
}

std::expected<Game, std::string> Game::from_save(std::string_view text) {
    auto fail = [](const char* why) { return std::unexpected(std::string(why)); };
    if (text.size() > max_save_bytes) return fail("save too large");
    std::vector<std::string_view> lines;
    // A final line break adds no line of its own, but a blank line after it does and counts as
    // extra data below.
    while (!text.empty()) {
        std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    if (lines.empty()) return fail("missing header");
    const auto h = split_blanks(lines[0]);
    if (h.size() != 7 || h[0] != "solitaire" || h[1] != "1") return fail("unknown save version");
    Game g;
    auto draw = parse_unsigned<std::uint32_t>(h[2]);
    if (!draw || (*draw != 1 && *draw != 3)) return fail("invalid draw");
    auto wins = parse_unsigned<std::uint64_t>(h[3]);
    if (!wins) return fail("invalid wins");
    if (h[4] != "0" && h[4] != "1") return fail("invalid credit");
    auto seed = parse_unsigned<std::uint64_t>(h[5]);
    if (!seed) return fail("invalid seed");
    auto undo = parse_unsigned<std::uint32_t>(h[6]);
    if (!undo) return fail("invalid undo count");
    if (*undo > history_limit) return fail("too much history");
    if (lines.size() < 2) return fail("missing board");
    auto board = Board::parse(lines[1]);
    if (!board) return std::unexpected(board.error());
    g.board = std::move(*board);
    const bool credited = h[4] == "1";
    // A won board must be credited, and a credit needs at least one win. Credited with an
    // unfinished board is allowed, since that is what an undo after the win leaves.
    if ((!credited && g.is_won()) || (credited && *wins == 0)) return fail("invalid win credit");
    for (std::uint32_t k = 0; k < *undo; ++k) {
        if (lines.size() < 3 + k) return fail("missing undo");
        auto step = Board::parse(lines[2 + k]);
        if (!step) return std::unexpected(step.error());
        g.history.push_back(std::move(*step));
    }
    if (lines.size() > 2 + *undo) return fail("extra save data");
    g.wins = *wins;
    g.seed = *seed;
    g.draw_count = *draw;
    g.credited = credited;
    return g;
}

}  // namespace velmar_solitaire::game
