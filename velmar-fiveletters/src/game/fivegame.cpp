/*
 * Plays and scores one round, and turns it into the saved text and back. Letters gather in typed;
 * enter() moves a full, listed row into guesses and, when that ends a day's round, settles the
 * record. The outcome, the marks and the status sentence are worked out afresh from answer,
 * guesses and record, so they cannot fall out of step with them. save_text() and parse_save() must
 * agree on the key names and the version.
 */
#include "game/fivegame.h"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "orvell_platform/number.h"
#include "orvell_platform/text.h"

namespace velmar_fiveletters::fivegame {

namespace {

std::uint32_t inc(std::uint32_t v) { return v + 1; }  // counters wrap, as the file keeps 32 bits

bool is_guess(std::string_view s) {
    return s.size() == 5 && std::all_of(s.begin(), s.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

}  // namespace

// Works in two passes so that exact hits claim their letters first, and each answer letter can be
// claimed once. With the answer crane and the guess eerie, the last e takes the only e, so the two
// e's in front stay Plain, while r is Elsewhere.
std::array<Mark, 5> score(std::string_view answer, std::string_view guess) {
    std::array<Mark, 5> marks;
    marks.fill(Mark::Plain);
    std::array<bool, 5> taken{};
    const std::size_t common = std::min({answer.size(), guess.size(), std::size_t{5}});
    for (std::size_t i = 0; i < common; ++i) {
        if (guess[i] == answer[i]) {
            marks[i] = Mark::RightPlace;
            taken[i] = true;
        }
    }
    for (std::size_t i = 0; i < std::min<std::size_t>(guess.size(), 5); ++i) {
        if (marks[i] == Mark::RightPlace) continue;
        for (std::size_t k = 0; k < std::min<std::size_t>(answer.size(), 5); ++k) {
            if (!taken[k] && answer[k] == guess[i]) {
                marks[i] = Mark::Elsewhere;
                taken[k] = true;
                break;
            }
        }
    }
    return marks;
}

Game Game::today(const WordList& words, std::int64_t day, Record record) {
    Game g;
    g.day = day;
    g.record = record;
    g.answer = words.for_day(day);
    return g;
}

// Leaves day empty, which keeps enter() from touching the counters and save_game() from writing.
Game Game::practice(const WordList& words, std::uint64_t seed, Record record) {
    Game g;
    g.record = record;
    // A xorshift generator started at zero stays at zero, so seed 0 is swapped for a fixed
    // non-zero one.
    std::uint64_t state = seed == 0 ? 0x9e3779b97f4a7c15ull : seed;
    g.answer = words.random(state);
    return g;
}

Outcome Game::outcome() const {
    // The win is tested first, so the right word on the sixth guess is Won and not Lost.
    if (!guesses.empty() && guesses.back() == answer) return Outcome::Won;
    if (guesses.size() >= max_guesses) return Outcome::Lost;
    return Outcome::Playing;
}

// Keeps typed at no more than five lower-case letters, the form the word list holds. False means
// nothing changed, so a sixth letter also leaves the message standing.
bool Game::type_letter(char32_t c) {
    if (outcome() != Outcome::Playing) return false;
    if (c >= 'A' && c <= 'Z') c = c - 'A' + 'a';
    if (c < 'a' || c > 'z' || typed.size() >= 5) return false;
    typed += static_cast<char>(c);
    message.clear();
    return true;
}

bool Game::backspace() {
    if (typed.empty()) return false;
    typed.pop_back();
    message.clear();
    return true;
}

// True means there is something new to show, not that the guess was accepted: a short or unlisted
// row also gives true, and stays in typed to be corrected.
bool Game::enter(const WordList& words) {
    if (outcome() != Outcome::Playing) return false;
    if (typed.size() < 5) {
        message = fmt::format("{} letters.", 5);
        return true;
    }
    if (!words.contains(typed)) {
        message = "Not in the word list.";
        return true;
    }
    guesses.push_back(typed);
    typed.clear();
    message.clear();
    record.legend = true;
    const Outcome now = outcome();
    // settled lets a day count once: when a finished round is replayed from the file, settled
    // already equals the day and the counters stay put.
    if (day && now != Outcome::Playing && *day != record.settled) {
        const std::int64_t before = record.settled;
        record.settled = *day;
        record.played = inc(record.played);
        if (now == Outcome::Won) {
            record.won = inc(record.won);
            // A streak goes on only if the day before was the last one settled: with settled 99
            // and streak 4, a win on day 100 gives 5, while settled 97 gives 1. The lowest value
            // is ruled out first because day - 1 would overflow there.
            const bool yesterday = *day != std::numeric_limits<std::int64_t>::min() && before == *day - 1;
            record.streak = yesterday ? inc(record.streak) : 1;
            record.best = std::max(record.best, record.streak);
        } else {
            record.streak = 0;
        }
    }
    return true;
}

// The order is the priority: a message from enter() hides everything else, then comes the result,
// then the legend until a first guess is accepted, then the practice note or the counters.
std::string Game::status() const {
    if (!message.empty()) return message;
    switch (outcome()) {
        case Outcome::Won:
            if (!day) return fmt::format("Got it in {}. Practice, so nothing is counted.", guesses.size());
            return fmt::format("Got it in {}. Streak {}, best {}.", guesses.size(), record.streak, record.best);
        case Outcome::Lost:
            return fmt::format("It was {}.", answer);
        case Outcome::Playing:
            break;
    }
    if (!record.legend) return "Filled: right place. Outline: elsewhere.\nPlain: not in the word.";
    if (!day) return "Practice. Nothing is counted.";
    return fmt::format("Streak {}, best {}, played {}.", record.streak, record.best, record.played);
}

// Takes the best mark over the guesses so far, by the numeric order of Mark, so a key that has
// reached RightPlace does not drop back. A letter not yet guessed gives none.
std::optional<Mark> Game::key_mark(char32_t letter) const {
    if (letter >= 'A' && letter <= 'Z') letter = letter - 'A' + 'a';
    std::optional<Mark> best;
    for (const std::string& g : guesses) {
        const auto marks = score(answer, g);
        for (std::size_t i = 0; i < g.size() && i < 5; ++i) {
            if (static_cast<char32_t>(static_cast<unsigned char>(g[i])) == letter && (!best || marks[i] > *best)) {
                best = marks[i];
            }
        }
    }
    return best;
}

// typed and message are left out, so a half-typed row is not kept.
std::string Game::save_text() const {
    std::string out;
    out.reserve(300);
    std::string joined;
    for (const std::string& g : guesses) joined += (joined.empty() ? "" : " ") + g;
    out += fmt::format(
        "# The Five letters app's saved game (round 41d), kept on the card.\n"
        "# THE DAY'S WORD IS NOT IN HERE. day= and the word list give it back.\n"
        "version=1\nday={}\nstreak={}\nbest={}\nplayed={}\nwon={}\nsettled={}\nlegend={}\nguesses={}\n",
        day.value_or(0), record.streak, record.best, record.played, record.won, record.settled,
        record.legend ? "seen" : "new", joined);
    return out;
}

// Finds the first line that starts with the key and an equals sign, so the comment line that
// mentions day= does not match. An empty value comes back as an empty view, unlike a missing key.
// The view points into text, which must outlive it.
std::optional<std::string_view> saved_value(std::string_view text, std::string_view key) {
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        line = orvell_platform::text::trim(line);
        if (line.size() > key.size() && line.substr(0, key.size()) == key && line[key.size()] == '=') {
            return orvell_platform::text::trim(line.substr(key.size() + 1));
        }
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return std::nullopt;
}

std::optional<std::int64_t> saved_number(std::string_view text, std::string_view key) {
    auto v = saved_value(text, key);
    if (!v) return std::nullopt;
    return orvell_platform::number::parse_signed<std::int64_t>(*v);
}

// Checks the form only; whether a guess is still a listed word is decided when load_game() plays
// it through enter().
std::expected<Saved, std::string> parse_save(std::string_view text) {
    using orvell_platform::text::quoted;
    Saved s;
    const std::string_view version = saved_value(text, "version").value_or("");
    if (version != "1") {
        return std::unexpected(
            fmt::format("the saved game says version={} and this app writes version=1", quoted(version)));
    }
    const std::string_view list = saved_value(text, "guesses").value_or("");
    std::size_t count = 0;
    // Split at runs of white space, read as characters.
    std::size_t i = 0;
    while (i < list.size()) {
        std::size_t start = i, next = i;
        while (start < list.size()) {
            next = start;
            if (!orvell_platform::text::is_unicode_space(orvell_platform::text::decode_utf8(list, next))) break;
            start = next;
        }
        std::size_t end = start;
        while (end < list.size()) {
            next = end;
            if (orvell_platform::text::is_unicode_space(orvell_platform::text::decode_utf8(list, next))) break;
            end = next;
        }
        i = end;
        if (end == start) continue;
        const std::string_view piece = list.substr(start, end - start);
        if (!is_guess(piece)) {
            return std::unexpected(
                fmt::format("the saved game holds the guess {}, which is not five lower-case letters", quoted(piece)));
        }
        ++count;
        s.guesses.emplace_back(piece);
    }
    if (count > max_guesses) {
        return std::unexpected(fmt::format("the saved game holds {} guesses and a round has {}", count, max_guesses));
    }
    // saved_number() gives none both for a missing key and for a bad number, so the key is looked
    // up first to tell the two apart in the message.
    auto number = [&](const char* key) -> std::expected<std::int64_t, std::string> {
        if (!saved_value(text, key)) return std::unexpected(fmt::format("the saved game names no {}", key));
        auto n = saved_number(text, key);
        if (!n) return std::unexpected(fmt::format("the saved game's {} is not a number", key));
        return *n;
    };
    std::uint32_t* counters[4] = {&s.record.streak, &s.record.best, &s.record.played, &s.record.won};
    const char* keys[4] = {"streak", "best", "played", "won"};
    for (int k = 0; k < 4; ++k) {
        auto n = number(keys[k]);
        if (!n) return std::unexpected(n.error());
        *counters[k] = static_cast<std::uint32_t>(*n);
    }
    auto settled = number("settled");
    if (!settled) return std::unexpected(settled.error());
    s.record.settled = *settled;
    // Another value, or no legend line at all, reads as not seen and is no error.
    s.record.legend = saved_value(text, "legend") == std::optional<std::string_view>("seen");
    auto day = number("day");
    if (!day) return std::unexpected(day.error());
    s.day = *day;
    return s;
}

}  // namespace velmar_fiveletters::fivegame
