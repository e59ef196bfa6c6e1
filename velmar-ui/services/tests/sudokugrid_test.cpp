#include "velmar_ui/services/sudokugrid.h"

#include <gtest/gtest.h>

#include <vector>

#include "velmar_ui/services/sudokugen.h"

namespace sg = velmar_ui::sudokugrid;

namespace {

std::vector<std::size_t> peers_vec(std::size_t cell) {
    const auto& p = sg::peers()[cell];
    return {p.begin(), p.end()};
}

}  // namespace

TEST(SudokuGridTables, UnitsAndPeersInTheirOrder) {
    EXPECT_EQ(peers_vec(0),
              (std::vector<std::size_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 18, 19, 20, 27, 36, 45, 54, 63, 72}));
    EXPECT_EQ(peers_vec(40), (std::vector<std::size_t>{4,  13, 22, 30, 31, 32, 36, 37, 38, 39,
                                                       41, 42, 43, 44, 48, 49, 50, 58, 67, 76}));
    const auto& u = sg::units();
    EXPECT_EQ(u[1], (sg::Unit{9, 10, 11, 12, 13, 14, 15, 16, 17}));
    EXPECT_EQ(u[9 + 2], (sg::Unit{2, 11, 20, 29, 38, 47, 56, 65, 74}));
    EXPECT_EQ(u[18 + 5], (sg::Unit{33, 34, 35, 42, 43, 44, 51, 52, 53}));
    for (std::size_t c = 0; c < 81; ++c) EXPECT_EQ(sg::peers()[c], sg::peers_of(c)) << c;
}

TEST(SudokuGridRules, CandidatesLookOnlyAtPeers) {
    sg::Grid g;
    EXPECT_EQ(sg::candidates(g, 30), sg::all_digits);
    // Row 0 holds 1 to 8 and column 0 holds a 9: cell 0 has nothing left,
    // and cell 1 (holding 1 itself) still gets the mask of its peers, {1, 9}.
    for (std::uint8_t d = 1; d <= 8; ++d) g[d] = d;
    g[45] = 9;
    EXPECT_EQ(sg::candidates(g, 0), 0);
    EXPECT_EQ(sg::candidates(g, 1), 0b100000001);
}

TEST(SudokuGridRules, ConflictsListBothCellsAndSpoilASolvedGrid) {
    sg::Grid g;
    EXPECT_TRUE(sg::conflicts(g).empty());
    g[0] = 5;
    g[20] = 5;  // same box, other row and column
    g[80] = 5;
    EXPECT_EQ(sg::conflicts(g), (std::vector<std::size_t>{0, 20}));
    EXPECT_FALSE(sg::is_solved(g));

    sg::Grid full = velmar_ui::sudokugen::generate(velmar_ui::sudokugen::Level::Steady, 1).solution;
    EXPECT_TRUE(sg::is_solved(full));
    std::swap(full[0], full[1]);  // rows and boxes keep their digits, two columns clash
    EXPECT_EQ(sg::filled(full), 81u);
    EXPECT_EQ(sg::conflicts(full).size(), 4u);
    EXPECT_FALSE(sg::is_solved(full));
}

TEST(SudokuGridSolver, CountsUpToTheLimitAndLeavesTheGrid) {
    sg::Grid empty;
    std::size_t n = 0;
    sg::count_solutions(empty, 2, n, nullptr);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(empty, sg::Grid{});

    const sg::Grid full = velmar_ui::sudokugen::generate(velmar_ui::sudokugen::Level::Gentle, 7).solution;
    sg::Grid holed = full;
    holed[40] = 0;
    sg::Grid found;
    n = 0;
    sg::count_solutions(holed, 2, n, &found);
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(found, full);
    EXPECT_EQ(holed[40], 0);

    // The counter is read, never reset: at the limit nothing is searched.
    n = 2;
    found = sg::Grid{};
    sg::count_solutions(holed, 2, n, &found);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(found, sg::Grid{});

    // A dead end (a cell with no candidate) counts nothing.
    sg::Grid dead;
    for (std::uint8_t d = 1; d <= 8; ++d) dead[d] = d;
    dead[45] = 9;
    n = 0;
    sg::count_solutions(dead, 2, n, nullptr);
    EXPECT_EQ(n, 0u);
}

TEST(SudokuGridSolver, FirstSolutionTakesFewestCandidatesThenLowestDigit) {
    // On the empty grid every cell ties, so the lowest cell and digit win
    // each time: the first solution is the well-known shifted pattern.
    sg::Grid empty, first;
    std::size_t n = 0;
    sg::count_solutions(empty, 1, n, &first);
    EXPECT_EQ(first.text().substr(0, 27), "123456789456789123789123456");
    EXPECT_TRUE(sg::is_solved(first));
}

TEST(SudokuGridGrade, SinglesAndBeyond) {
    const sg::Grid full = velmar_ui::sudokugen::generate(velmar_ui::sudokugen::Level::Steady, 1).solution;
    EXPECT_EQ(sg::grade(full), sg::Grade::NakedSingles);
    EXPECT_EQ(sg::grade(sg::Grid{}), sg::Grade::Beyond);

    // An emptied row: each cell's column still holds the other eight digits.
    sg::Grid holed = full;
    for (std::size_t c : sg::units()[4]) holed[c] = 0;
    EXPECT_EQ(sg::grade(holed), sg::Grade::NakedSingles);
    EXPECT_EQ(holed[40], 0) << "grade works on a copy";
}
