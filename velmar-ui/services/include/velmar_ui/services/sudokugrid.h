// The rules of the 9 x 9 sudoku grid: units, peers, candidates, clashes, an
// exact solution counter and a grader that finishes a grid by singles only.
//
// The puzzle generator builds and thins its grids with these, and a saved
// puzzle is only a level and a seed, so the order of every scan below
// (cells ascending, digits ascending, units rows-columns-boxes) decides
// which puzzle a saved seed brings back. Nothing here may change that order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velmar_ui::sudokugrid {

// 81 cells in row order (cell = row * 9 + column); 0 is an empty cell,
// 1 to 9 a digit. Every grid the system makes or loads holds only these.
struct Grid {
    std::array<std::uint8_t, 81> cells{};

    std::uint8_t& operator[](std::size_t cell) noexcept { return cells[cell]; }
    std::uint8_t operator[](std::size_t cell) const noexcept { return cells[cell]; }
    bool operator==(const Grid&) const = default;

    // 81 characters: "1" to "9", "." for an empty cell.
    std::string text() const;
};

using Unit = std::array<std::uint8_t, 9>;
using Peers = std::array<std::uint8_t, 20>;

// Rows 0 to 8, columns 0 to 8, boxes 0 to 8 (each box row by row); built
// once per process and shared read-only.
const std::array<Unit, 27>& units();

// For each cell, the 20 cells sharing its row, column or box, ascending.
const std::array<Peers, 81>& peers();

// The peers of one cell, gathered from its row, column and box.
Peers peers_of(std::size_t cell);

// A 9-bit set: bit d-1 stands for the digit d.
using Mask = std::uint16_t;
inline constexpr Mask all_digits = 0x1ff;

// The digits none of the cell's peers hold; the cell's own content is not
// looked at, so a filled cell gets a mask too.
Mask candidates(const Grid& grid, std::size_t cell) noexcept;

// The number of non-empty cells.
std::size_t filled(const Grid& grid) noexcept;

// Every filled cell that shares its digit with a peer, ascending; both
// cells of a clash are listed.
std::vector<std::size_t> conflicts(const Grid& grid);

// All 81 cells filled and no clash (no stored solution is consulted).
bool is_solved(const Grid& grid);

// Depth-first count of the grid's solutions, taking the empty cell with the
// fewest candidates first (the lowest-numbered among equals) and its digits
// in ascending order. Stops once counter reaches limit; counter is raised,
// never reset. The first solution found is copied into solution when given.
// The grid is worked on in place and left as it came.
void count_solutions(Grid& grid, std::size_t limit, std::size_t& counter, Grid* solution);

enum class Grade : std::uint8_t { NakedSingles = 0, HiddenSingles = 1, Beyond = 2 };

// How far naked singles, then hidden singles, finish the grid (on a copy).
Grade grade(const Grid& grid);

}  // namespace velmar_ui::sudokugrid
