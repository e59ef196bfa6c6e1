/*
 * Generates sudoku puzzles of five levels from a seed. A full grid is made first, then cells are
 * blanked in shuffled order, and each blank stays only if the solution remains unique and the
 * grade suits the level. One generator feeds both the grid and the order, so changing the sequence
 * of shuffles changes the puzzle a seed gives.
 */
#include "velmar_ui/services/sudokugen.h"

#include <array>
#include <cassert>
#include <numeric>

namespace velmar_ui::sudokugen {

namespace {
constexpr std::array<std::string_view, 5> level_names{"Gentle", "Steady", "Tricky", "Hard", "Fiendish"};
// Indexed by level like level_names. These are goals, not guarantees; a target of 0 cannot be
// reached, so the last level tries all 81 cells.
constexpr std::array<std::size_t, 5> level_targets{45, 36, 30, 26, 0};
}  // namespace

std::optional<Level> Level::from_name(std::string_view name) noexcept {
    for (std::size_t i = 0; i < level_names.size(); ++i) {
        if (level_names[i] == name) return Level(static_cast<Kind>(i));
    }
    return std::nullopt;
}

std::string_view Level::name() const noexcept { return level_names[kind_]; }

// Wraps from the last level to the first: (4 + 1) % 5 = 0.
Level Level::next() const noexcept { return Level(static_cast<Kind>((kind_ + 1) % 5)); }

std::size_t Level::target_givens() const noexcept { return level_targets[kind_]; }

sudokugrid::Grid solution_grid(seeded::Rng& rng) {
    sudokugrid::Grid grid;
    // Boxes 0, 4 and 8 lie on the diagonal and share no row or column, so each can be filled at
    // random without conflict. The solver then completes the other six.
    for (std::size_t box : {0u, 4u, 8u}) {
        std::array<std::uint8_t, 9> digits{1, 2, 3, 4, 5, 6, 7, 8, 9};
        seeded::shuffle(rng, std::span<std::uint8_t>(digits));
        const auto& cells = sudokugrid::units()[18 + box];
        for (std::size_t k = 0; k < 9; ++k) grid[cells[k]] = digits[k];
    }
    sudokugrid::Grid finished;
    std::size_t found = 0;
    // A limit of 1 is enough here, because any completion will do.
    sudokugrid::count_solutions(grid, 1, found, &finished);
    assert(found == 1 && "the three diagonal boxes are always part of a finished grid");
    return finished;
}

Puzzle generate(Level level, std::uint64_t seed) {
    seeded::Rng rng = seeded::Rng::from_seed(seed);
    const sudokugrid::Grid finished = solution_grid(rng);

    std::array<std::uint8_t, 81> order{};
    std::iota(order.begin(), order.end(), std::uint8_t{0});
    seeded::shuffle(rng, std::span<std::uint8_t>(order));

    sudokugrid::Grid puzzle = finished;
    std::size_t givens = 81;
    const std::size_t target = level.target_givens();
    for (std::uint8_t cell : order) {
        // Stops once enough cells are blank: at a target of 45, after 81 - 45 = 36 removals.
        if (givens <= target) break;
        const std::uint8_t digit = puzzle[cell];
        puzzle[cell] = 0;

        // The search gets a copy, so puzzle keeps its state whatever happens to the grid during
        // solving.
        sudokugrid::Grid trial = puzzle;
        std::size_t count = 0;
        // Two solutions already prove the puzzle ambiguous, so counting further would only cost
        // time.
        sudokugrid::count_solutions(trial, 2, count, nullptr);
        bool keep_out = count == 1;
        if (keep_out) {
            switch (level) {
                case Level::Gentle:
                    keep_out = sudokugrid::grade(puzzle) == sudokugrid::Grade::NakedSingles;
                    break;
                case Level::Steady:
                case Level::Tricky:
                    keep_out = sudokugrid::grade(puzzle) != sudokugrid::Grade::Beyond;
                    break;
                case Level::Hard:
                case Level::Fiendish:
                    break;
            }
        }
        if (keep_out) {
            --givens;
        } else {
            // The digit goes back, so the puzzle has exactly one solution after every step. The
            // cell is not tried again, which means the result can keep more givens than the
            // target.
            puzzle[cell] = digit;
        }
    }
    return Puzzle{seed, level, puzzle, finished};
}

}  // namespace velmar_ui::sudokugen
