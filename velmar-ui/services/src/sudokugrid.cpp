/*
 * Works on 9x9 sudoku grids held as 81 row-major cells, where 0 marks an empty cell: it finds
 * clashes, counts solutions and grades difficulty. Two lookup tables, built on first use, carry
 * the geometry: the 27 units and, derived from them, the 20 peers of each cell. Candidate masks
 * come from the peers, and both the backtracking search and the grading by singles choose their
 * moves from those masks. The search writes into the caller's grid and undoes it, while grading
 * works on a copy.
 */
#include "velmar_ui/services/sudokugrid.h"

#include <algorithm>
#include <bit>
#include <cassert>

namespace velmar_ui::sudokugrid {

std::string Grid::text() const {
    std::string out(81, '.');
    for (std::size_t i = 0; i < 81; ++i) {
        if (cells[i] != 0) out[i] = static_cast<char>('0' + cells[i]);
    }
    return out;
}

const std::array<Unit, 27>& units() {
    // A function-local static is built once, safely against concurrent
    // first use, and is read-only afterwards.
    static const std::array<Unit, 27> table = [] {
        // Rows fill slots 0-8, columns 9-17 and boxes 18-26; peers_of depends on this order.
        std::array<Unit, 27> t{};
        for (std::uint8_t i = 0; i < 9; ++i) {
            for (std::uint8_t k = 0; k < 9; ++k) {
                t[i][k] = static_cast<std::uint8_t>(i * 9 + k);
                t[9 + i][k] = static_cast<std::uint8_t>(k * 9 + i);
                const int top = 3 * (i / 3), left = 3 * (i % 3);
                // For box i = 5 and k = 7, top is 3 and left is 6, giving (3 + 2) * 9 + 6 + 1 =
                // 52, which is row 5, column 7.
                t[18 + i][k] = static_cast<std::uint8_t>((top + k / 3) * 9 + left + k % 3);
            }
        }
        return t;
    }();
    return table;
}

Peers peers_of(std::size_t cell) {
    const std::size_t row = cell / 9, col = cell % 9, box = (row / 3) * 3 + col / 3;
    const auto& u = units();
    std::vector<std::uint8_t> all;
    for (const Unit* unit : {&u[row], &u[9 + col], &u[18 + box]}) {
        for (std::uint8_t c : *unit) {
            // The box shares four cells with the row and column, so duplicates are skipped: 8 + 8
            // + 4 leaves 20.
            if (c != cell && std::find(all.begin(), all.end(), c) == all.end()) all.push_back(c);
        }
    }
    std::sort(all.begin(), all.end());
    assert(all.size() == 20 && "every cell has exactly 20 peers");
    Peers out{};
    std::copy_n(all.begin(), 20, out.begin());
    return out;
}

const std::array<Peers, 81>& peers() {
    static const std::array<Peers, 81> table = [] {
        std::array<Peers, 81> t{};
        for (std::size_t c = 0; c < 81; ++c) t[c] = peers_of(c);
        return t;
    }();
    return table;
}

// Bit d - 1 stands for digit d. The cell's own value is not looked at, so a filled cell gets the
// mask it would have if empty.
Mask candidates(const Grid& grid, std::size_t cell) noexcept {
    Mask taken = 0;
    for (std::uint8_t p : peers()[cell]) {
        const std::uint8_t d = grid[p];
        if (d != 0) taken |= static_cast<Mask>(1u << (d - 1));
    }
    return static_cast<Mask>(all_digits & ~taken);
}

std::size_t filled(const Grid& grid) noexcept {
    return static_cast<std::size_t>(
        std::count_if(grid.cells.begin(), grid.cells.end(), [](std::uint8_t d) { return d != 0; }));
}

std::vector<std::size_t> conflicts(const Grid& grid) {
    std::vector<std::size_t> out;
    for (std::size_t c = 0; c < 81; ++c) {
        // Empty cells must be skipped, or two empty peers would match as equal digits.
        if (grid[c] == 0) continue;
        const auto& ps = peers()[c];
        if (std::any_of(ps.begin(), ps.end(), [&](std::uint8_t p) { return grid[p] == grid[c]; })) out.push_back(c);
    }
    return out;
}

// Both tests are needed: a partly filled grid can be free of conflicts.
bool is_solved(const Grid& grid) { return filled(grid) == 81 && conflicts(grid).empty(); }

// Adds to counter without resetting it, so the caller sets the start value; a limit of 2 is enough
// to tell one solution from several. Digits already present are not compared with each other. If
// solution is given, it ends up holding the last one found.
void count_solutions(Grid& grid, std::size_t limit, std::size_t& counter, Grid* solution) {
    if (counter >= limit) return;
    int chosen = -1;
    Mask chosen_mask = 0;
    int chosen_count = 0;
    for (std::size_t c = 0; c < 81; ++c) {
        if (grid[c] != 0) continue;
        const Mask m = candidates(grid, c);
        // An empty cell with no candidates makes this branch a dead end.
        if (m == 0) return;
        const int n = std::popcount(static_cast<unsigned>(m));
        // Branching on the cell with the fewest candidates keeps the tree small; ties go to the
        // lowest index.
        if (chosen < 0 || n < chosen_count) {
            chosen = static_cast<int>(c);
            chosen_mask = m;
            chosen_count = n;
            if (n == 1) break;
        }
    }
    if (chosen < 0) {
        ++counter;
        if (solution != nullptr) *solution = grid;
        return;
    }
    for (std::uint8_t d = 1; d <= 9; ++d) {
        if ((chosen_mask & (1u << (d - 1))) == 0) continue;
        grid[static_cast<std::size_t>(chosen)] = d;
        count_solutions(grid, limit, counter, solution);
        // Cleared before the limit check, so the grid comes back unchanged on an early return too.
        grid[static_cast<std::size_t>(chosen)] = 0;
        if (counter >= limit) return;
    }
}

namespace {

// Passes of naked singles until one writes nothing; a cell without
// candidates is left for the caller to find still empty.
void naked_singles(Grid& g) {
    for (bool wrote = true; wrote;) {
        wrote = false;
        for (std::size_t c = 0; c < 81; ++c) {
            if (g[c] != 0) continue;
            const Mask m = candidates(g, c);
            if (std::popcount(static_cast<unsigned>(m)) == 1) {
                // A mask with only bit 4 set gives 4 + 1 = 5. The digit counts at once for later
                // cells in the same pass.
                g[c] = static_cast<std::uint8_t>(std::countr_zero(static_cast<unsigned>(m)) + 1);
                wrote = true;
            }
        }
    }
}

// The first hidden single in unit order, then digit order; written when found.
bool one_hidden_single(Grid& g) {
    for (const Unit& unit : units()) {
        for (std::uint8_t d = 1; d <= 9; ++d) {
            if (std::any_of(unit.begin(), unit.end(), [&](std::uint8_t c) { return g[c] == d; })) continue;
            int place = -1;
            int seen = 0;
            for (std::uint8_t c : unit) {
                if (g[c] != 0 || (candidates(g, c) & (1u << (d - 1))) == 0) continue;
                place = c;
                if (++seen == 2) break;
            }
            // Zero places means the digit cannot go in this unit; that is passed over here and
            // leaves cells empty.
            if (seen == 1) {
                g[static_cast<std::size_t>(place)] = d;
                return true;
            }
        }
    }
    return false;
}

}  // namespace

Grade grade(const Grid& grid) {
    Grid g = grid;
    bool hidden = false;
    for (;;) {
        naked_singles(g);
        // Tried only once naked singles run dry, so hidden records a real need for it. Each
        // success fills a cell, so the loop ends.
        if (!one_hidden_single(g)) break;
        hidden = true;
    }
    // Also the result for a grid that gets stuck on a contradiction with cells still empty.
    if (filled(g) < 81) return Grade::Beyond;
    return hidden ? Grade::HiddenSingles : Grade::NakedSingles;
}

}  // namespace velmar_ui::sudokugrid
