// The 2048 board: sixteen cells, the four slides a swipe makes, merging,
// score, best, moves, whether 2048 was made, and the tile generator whose
// state is saved with the board, so a resumed game gets exactly the tiles it
// would have got without the interruption.
//
//     Board b = Board::make(0, seed);       // two tiles placed
//     if (b.play(Direction::Left)) save_game(path, b);
//     if (!b.can_move()) ...                // game over
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmar_2048::tilesboard {

enum class Direction : std::uint8_t { Up = 0, Down = 1, Left = 2, Right = 3 };

using Cells = std::array<std::uint32_t, 16>;

// The golden-ratio constant that stands in for a seed or a generator state of
// 0 wherever one is taken in (0 is a fixed point of the generator's step).
inline constexpr std::uint64_t seed_constant = 0x9E3779B97F4A7C15ull;

struct Slid {
    Cells cells{};
    std::uint32_t gained = 0;   // sum of the merged tiles
    std::uint32_t biggest = 0;  // largest merged tile, 0 when nothing merged
};

// The pure slide; nothing when no cell changes.
std::optional<Slid> slide(const Cells& cells, Direction direction);

struct Board {
    Cells cells{};                       // row by row from the top-left, 0 empty
    std::uint64_t luck = seed_constant;  // never 0
    std::uint32_t score = 0;
    std::uint32_t best = 0;
    std::uint32_t moves = 0;
    bool reached = false;

    // A new game: empty cells, the best carried over, two tiles placed.
    static Board make(std::uint32_t best, std::uint64_t seed);

    bool can_move() const;
    // One swipe; false (and nothing changed) when it moves nothing.
    bool play(Direction direction);
    // Places one tile: two generator steps, position from the whole 64-bit
    // draw, a 4 one time in ten. Nothing when the board is full.
    void spawn();
    std::vector<std::size_t> empty_cells() const;
    std::uint32_t largest() const;

    // The file game.save (tilesgame): text, and back.
    std::string to_save_text() const;
    static std::expected<Board, std::string> from_save_text(std::string_view text);

    friend bool operator==(const Board&, const Board&) = default;
};

}  // namespace velmar_2048::tilesboard
