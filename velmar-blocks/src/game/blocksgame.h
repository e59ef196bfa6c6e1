// One game of falling blocks and its rules: the falling, next and held
// pieces, the seven-piece bag with its own seeded generator, moves, turns,
// the timed fall, drops, locking, scoring by level, the best score and the
// counters, pause and the end; and the game's saved text.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/blocksboard.h"

namespace velmar_blocks::blocksgame {

using blocksboard::Board;
using blocksboard::Kind;
using blocksboard::Piece;

// Milliseconds a row falls at a number of cleared lines (level lines / 10,
// from 9 on 200 ms).
std::uint32_t fall_pace_ms(std::uint32_t lines);

// Where a kind enters the field: row 0, turn 0, column 3 (the O at 4).
Piece spawn(Kind kind);

struct Game {
    std::uint64_t luck = 0;  // the bag's generator state; never 0
    Board field;
    std::uint32_t score = 0, lines = 0, best = 0, locks = 0, games = 0;
    Piece piece;
    std::vector<Kind> bag;  // dealing takes the last entry
    std::optional<Kind> hold;
    Kind next = Kind::I;
    bool held = false;
    bool paused = false;
    bool over = false;

    static Game make(std::uint64_t seed, std::uint32_t best);
    void restart(std::uint64_t seed);

    bool shift(std::int32_t columns);
    bool turn(bool clockwise);
    bool step_down();
    bool fall();
    bool hard_drop();
    bool hold_piece();

    std::string status() const;

    // The saved game's text, and back (the game read is always paused).
    std::string to_text() const;
    static std::expected<Game, std::string> from_text(std::string_view text);

    Kind deal();

    friend bool operator==(const Game&, const Game&) = default;

private:
    void lock_piece();
};

// The value of the first line starting with key and "=", trimmed.
std::optional<std::string_view> value_of(std::string_view text, std::string_view key);
// The best score of a text that does not load.
std::optional<std::uint32_t> best_in(std::string_view text);

}  // namespace velmar_blocks::blocksgame
