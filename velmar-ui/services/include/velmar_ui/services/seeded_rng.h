// The seeded random source of the games: the sudoku puzzle generator, the
// falling-blocks bag, the 2048 tiles, five letters' word, the solitaire
// deal and the minesweeper field.
//
// Saved-game formats rest on this: the sudoku app stores only a level and a
// seed and regenerates its grid from them, and the falling-blocks bag stores
// the generator's state and goes on drawing from it. Every draw and every
// swap of the shuffle is therefore part of those files; none of it may be
// swapped for a library generator or shuffle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

namespace velmar_ui::seeded {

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

}  // namespace velmar_ui::seeded
