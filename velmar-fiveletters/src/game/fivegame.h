// One round of the five-letter game and the player's standing record: the
// hidden answer, the guesses, the row being typed, the status sentence and
// the counters that only the day's round may change; and game.save, which
// keeps the day's guesses (never the answer) and the record.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/fivewords.h"

namespace velmar_fiveletters::fivegame {

using fivewords::WordList;

inline constexpr std::size_t max_guesses = 6;

enum class Mark : std::uint8_t { Plain = 0, Elsewhere = 1, RightPlace = 2 };
enum class Outcome : std::uint8_t { Playing, Won, Lost };

struct Record {
    std::int64_t settled = 0;  // the last day whose round was counted
    std::uint32_t streak = 0, best = 0, played = 0, won = 0;
    bool legend = false;  // an accepted guess has been made, ever
    friend bool operator==(const Record&, const Record&) = default;
};

std::array<Mark, 5> score(std::string_view answer, std::string_view guess);

struct Game {
    std::optional<std::int64_t> day;  // the day's round; none in practice
    Record record;
    std::string answer;
    std::vector<std::string> guesses;
    std::string typed;
    std::string message;

    static Game today(const WordList& words, std::int64_t day, Record record);
    static Game practice(const WordList& words, std::uint64_t seed, Record record);

    Outcome outcome() const;
    bool type_letter(char32_t c);
    bool backspace();
    bool enter(const WordList& words);
    std::string status() const;
    std::optional<Mark> key_mark(char32_t letter) const;

    // game.save's text (only a day's round is ever written).
    std::string save_text() const;
};

// What game.save holds.
struct Saved {
    Record record;
    std::int64_t day = 0;
    std::vector<std::string> guesses;
};
std::expected<Saved, std::string> parse_save(std::string_view text);
std::optional<std::string_view> saved_value(std::string_view text, std::string_view key);
std::optional<std::int64_t> saved_number(std::string_view text, std::string_view key);

}  // namespace velmar_fiveletters::fivegame
