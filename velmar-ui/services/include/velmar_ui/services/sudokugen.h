// The sudoku puzzle generator, on the games' seeded random source.
//
// The sudoku app stores only a level and a seed and regenerates its grid
// from them: every count and tie-break below is therefore part of its saved
// file, and none of it may be swapped for a library generator or shuffle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "velmar_ui/services/seeded_rng.h"
#include "velmar_ui/services/sudokugrid.h"

namespace velmar_ui::sudokugen {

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
sudokugrid::Grid solution_grid(seeded::Rng& rng);

// A pure function of level and seed: 104 draws, at most 81 uniqueness
// searches and gradings, no clock and no time limit. The givens have one
// solution, the stored one.
Puzzle generate(Level level, std::uint64_t seed);

}  // namespace velmar_ui::sudokugen
