// The seeded random source of the games and the sudoku puzzle generator.
//
// Both saved-game formats rest on this: the sudoku app stores only a level
// and a seed and regenerates its grid from them, and the falling-blocks bag
// stores the generator's state and goes on drawing from it. Every draw,
// every swap of the shuffle, every count and tie-break below is therefore
// part of those files; none of it may be swapped for a library generator
// or shuffle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "velmar_ui/sudokugrid.h"

namespace velmar_ui::sudokugen {

// xorshift64 with the shift triple 13, 7, 17; all arithmetic wraps.
struct Rng {
    // The 64-bit golden-ratio constant: the state of a generator whose seed
    // is zero (zero is a fixed point of the step and would draw zeros).
    static constexpr std::uint64_t default_state = 0x9E3779B97F4A7C15ull;

    std::uint64_t state = default_state;

    // Every place that turns a given or stored 64-bit value into a
    // generator goes through here, so 0 never becomes a state.
    static constexpr Rng from_seed(std::uint64_t seed) noexcept { return Rng{seed == 0 ? default_state : seed}; }

    // One step; the new state is the draw.
    constexpr std::uint64_t next_u64() noexcept {
        std::uint64_t x = state;
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        state = x;
        return x;
    }
};

// Fisher-Yates from the top down: for i = n-1 .. 1, j = draw mod (i + 1)
// on all 64 bits, no rejection, swap i and j. n items take n-1 draws; the
// items are moved, never looked at.
template <typename T>
void shuffle(Rng& rng, std::span<T> items) noexcept {
    for (std::size_t i = items.size(); i-- > 1;) {
        const std::size_t j = static_cast<std::size_t>(rng.next_u64() % (static_cast<std::uint64_t>(i) + 1));
        using std::swap;
        swap(items[i], items[j]);
    }
}

class Level {
public:
    enum Kind : std::uint8_t { Gentle = 0, Steady = 1, Tricky = 2, Hard = 3, Fiendish = 4 };

    constexpr Level(Kind kind = Steady) noexcept : kind_(kind) {}
    constexpr operator Kind() const noexcept { return kind_; }

    // The level named exactly so (case and all); none for anything else.
    static std::optional<Level> from_name(std::string_view name) noexcept;

    // "Gentle", "Steady", "Tricky", "Hard", "Fiendish".
    std::string_view name() const noexcept;

    // Gentle, Steady, Tricky, Hard, Fiendish, and round to Gentle.
    Level next() const noexcept;

    // The givens removal stops at; 0 for Fiendish, which tries every cell.
    std::size_t target_givens() const noexcept;

private:
    Kind kind_;
};

struct Puzzle {
    // The seed the caller passed; 0 stays 0 though the generator ran from
    // the default state.
    std::uint64_t seed = 0;
    Level level = Level::Steady;
    sudokugrid::Grid givens;
    sudokugrid::Grid solution;
};

// The finished grid: the three diagonal boxes shuffled (8 draws each) and
// the rest filled by the solver's first solution.
sudokugrid::Grid solution_grid(Rng& rng);

// A pure function of level and seed: 104 draws, at most 81 uniqueness
// searches and gradings, no clock and no time limit. The givens have one
// solution, the stored one.
Puzzle generate(Level level, std::uint64_t seed);

}  // namespace velmar_ui::sudokugen
