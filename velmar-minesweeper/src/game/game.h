// One minesweeper board and every rule of play: the three sizes, mines
// placed from a seed on the first tap (never under it or its neighbours),
// flood reveal, clearing around a satisfied number, flags, the count of
// mines left and the outcome. Plain data, no screen, touch or file.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace velmar_minesweeper::game {

struct LevelInfo {
    const char* name;
    std::uint32_t columns, rows, mines;
    std::uint32_t cells() const { return columns * rows; }
};

// Index 0 Small, 1 Medium, 2 Large (the index is what the save and the
// window carry).
using Level = std::uint8_t;
inline constexpr Level level_count = 3;
const LevelInfo& info(Level level);

struct Cell {
    bool mine = false;
    bool revealed = false;
    bool flagged = false;
    friend bool operator==(const Cell&, const Cell&) = default;
};

enum class Outcome : std::uint8_t { Waiting = 0, Playing = 1, Won = 2, Lost = 3 };

struct Game {
    std::uint64_t time = 0;  // seconds of play
    std::uint64_t seed = 0;
    std::vector<Cell> cells;  // row-major
    bool placed = false;      // the first tap has placed the mines
    Level level = 0;

    static Game make(Level level, std::uint64_t seed);

    std::vector<std::size_t> neighbours(std::size_t index) const;
    std::uint32_t adjacent_mines(std::size_t index) const;
    bool tap(std::size_t index);
    bool toggle_flag(std::size_t index);
    std::int32_t mines_left() const;
    Outcome outcome() const;

    // The saved board, "minesweeper.save": three lines.
    std::string to_save_text() const;
    // The strict reader; its error is one of the fixed words ("save
    // version", "header", "cell count", "board", ...).
    static std::expected<Game, std::string> parse(std::string_view text);

    friend bool operator==(const Game&, const Game&) = default;

private:
    void place_mines(std::size_t first_tap);
    void flood(std::vector<std::size_t> stack);
};

}  // namespace velmar_minesweeper::game
