/*
 * Checks the sudoku generator from three sides: fixed grids for seed 1, two simple solvers written
 * here, and the qqwing program where it is installed. The sweep generates 200 seeds for each
 * level, copies the givens into a Board, and has backtrack() count solutions and singles() say
 * which techniques suffice. Those answers are then held against the puzzle's own solution and the
 * game's grade(). The qqwing test sends the same seeds through one file and matches the answers to
 * the puzzles by position.
 */
#include "velmar_ui/services/sudokugen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "orvell_testing/files.h"
#include "orvell_testing/process.h"

namespace sg = velmar_ui::sudokugen;
using velmar_ui::sudokugrid::Grid;
using Level = sg::Level;

TEST(SudokuLevel, NamesAndTheRound) {
    EXPECT_EQ(Level::from_name("Hard"), Level(Level::Hard));
    EXPECT_EQ(Level::from_name("Fiendish"), Level(Level::Fiendish));
    for (std::string_view bad : {"hard", "fiendish", " Hard", "Hard ", "Easy", ""}) {
        EXPECT_EQ(Level::from_name(bad), std::nullopt) << bad;
    }
    Level l = Level::Gentle;
    std::string round;
    // The name is added before each step, so six turns print all five levels and then Gentle
    // again, which shows the wrap.
    for (int i = 0; i < 6; ++i, l = l.next()) round += std::string(l.name()) + " ";
    EXPECT_EQ(round, "Gentle Steady Tricky Hard Fiendish Gentle ");
}

namespace {

std::string rows(const Grid& g) {
    std::string t = g.text(), out;
    // Cuts the 81 characters into nine rows of nine, with a space after all but the last, to match
    // the literals below.
    for (int r = 0; r < 9; ++r) out += t.substr(r * 9, 9) + (r < 8 ? " " : "");
    return out;
}

}  // namespace

TEST(SudokuGenerate, SeedOneAtEveryLevel) {
    const sg::Puzzle steady = sg::generate(Level::Steady, 1);
    EXPECT_EQ(rows(steady.solution),
              "359126748 846739215 127458369 972861534 431592687 568374192 214685973 693247851 785913426");
    EXPECT_EQ(rows(steady.givens),
              "..9.2..48 8....9..5 ..745..6. 972..1... ...5.26.7 5..37..9. 2...859.. ..3247.5. ....134.6");
    EXPECT_EQ(steady.seed, 1u);
    EXPECT_EQ(steady.level, Level::Steady);

    // Indexed by the level's number: 36 at index 1 is the count of digits in the Steady grid
    // above.
    const std::array<std::size_t, 5> givens{45, 36, 30, 26, 23};
    for (int l = 0; l < 5; ++l) {
        const auto p = sg::generate(static_cast<Level::Kind>(l), 1);
        EXPECT_EQ(velmar_ui::sudokugrid::filled(p.givens), givens[l]) << p.level.name();
        EXPECT_EQ(p.solution, steady.solution) << "the finished grid does not depend on the level";
    }
}

TEST(SudokuGenerate, SeedZeroRunsFromTheDefaultStateAndKeepsItsSeed) {
    const auto zero = sg::generate(Level::Hard, 0);
    const auto golden = sg::generate(Level::Hard, velmar_ui::seeded::Rng::default_state);
    // Both seeds lead to the same puzzle, but the seed reported is the one asked for, not the
    // state it was replaced with.
    EXPECT_EQ(zero.seed, 0u);
    EXPECT_EQ(zero.givens, golden.givens);
    EXPECT_EQ(zero.solution, golden.solution);
    const auto fiendish = sg::generate(Level::Fiendish, 0);
    EXPECT_EQ(velmar_ui::sudokugrid::filled(zero.givens), 26u);
    EXPECT_EQ(fiendish.givens, zero.givens) << "the Fiendish order runs out at the Hard count";
}

// ---- The generator against solvers of the test's own ------------------------
//
// Neither solver shares code with the grid rules: they work on rows,
// columns and boxes by arithmetic, so a fault in the peer tables or in the
// game's solver cannot hide behind itself.
namespace {

struct Board {
    std::array<int, 81> d{};
    bool allowed(int cell, int v) const {
        // br and bc are the first row and column of the cell's box. For cell 40 (row 4, column 4)
        // both are 3, and k = 5 looks at (3 + 1) * 9 + 3 + 2 = 41. The cell itself is looked at
        // too, so callers ask about empty cells.
        const int r = cell / 9, c = cell % 9, br = r / 3 * 3, bc = c / 3 * 3;
        for (int k = 0; k < 9; ++k) {
            if (d[r * 9 + k] == v || d[k * 9 + c] == v || d[(br + k / 3) * 9 + bc + k % 3] == v) return false;
        }
        return true;
    }
};

// Plain backtracking: the first empty cell, digits 1 to 9, counting up to 2.
void backtrack(Board& b, int& count, Board& first) {
    int cell = 0;
    while (cell < 81 && b.d[cell] != 0) ++cell;
    if (cell == 81) {
        // The first solution is kept; a second one raises the count and leaves it alone.
        if (count++ == 0) first = b;
        return;
    }
    for (int v = 1; v <= 9 && count < 2; ++v) {
        if (!b.allowed(cell, v)) continue;
        b.d[cell] = v;
        backtrack(b, count, first);
        // The board is shared by reference through the whole recursion, so each digit tried is
        // taken back. The caller gets its puzzle back unchanged, and the sweep relies on that when
        // it passes the same board to singles().
        b.d[cell] = 0;
    }
}

// Fills singles until none is left; true when the board is full.
bool singles(Board b, bool hidden) {
    // Each further round needs a cell filled in the last one, so the loop ends. The board is a
    // by-value copy, which leaves the caller's puzzle as it was.
    for (bool moved = true; moved;) {
        moved = false;
        for (int cell = 0; cell < 81; ++cell) {
            if (b.d[cell] != 0) continue;
            int only = 0, n = 0;
            for (int v = 1; v <= 9; ++v) {
                if (b.allowed(cell, v)) only = v, ++n;
            }
            // A cell with no digit left has n == 0 and stays empty, so the function ends up
            // returning false.
            if (n == 1) b.d[cell] = only, moved = true;
        }
        // Hidden singles are looked for only when a whole naked pass has filled nothing.
        if (moved || !hidden) continue;
        for (int unit = 0; unit < 27 && !moved; ++unit) {
            for (int v = 1; v <= 9 && !moved; ++v) {
                int place = -1, n = 0;
                for (int k = 0; k < 9; ++k) {
                    // Units 0 to 8 are rows, 9 to 17 columns, 18 to 26 boxes. Unit 23 is box 5,
                    // and k = 4 gives (3 + 1) * 9 + 6 + 1 = 43.
                    const int cell = unit < 9    ? unit * 9 + k
                                     : unit < 18 ? k * 9 + unit - 9
                                                 : ((unit - 18) / 3 * 3 + k / 3) * 9 + (unit - 18) % 3 * 3 + k % 3;
                    if (b.d[cell] == v) {
                        // Any count above 1 would do: later cells can only raise it, so the test
                        // for n == 1 fails.
                        n = 2;  // already placed in this unit
                    } else if (b.d[cell] == 0 && b.allowed(cell, v)) {
                        place = cell;
                        ++n;
                    }
                }
                if (n == 1) b.d[place] = v, moved = true;
            }
        }
    }
    for (int v : b.d) {
        if (v == 0) return false;
    }
    return true;
}

class SudokuGenerateSweep : public ::testing::TestWithParam<int> {};

}  // namespace

TEST_P(SudokuGenerateSweep, EveryPuzzleHasOneSolutionAndItsLevelsSolver) {
    const Level level = static_cast<Level::Kind>(GetParam());
    bool needed_hidden = false;
    for (std::uint64_t seed = 1; seed <= 200; ++seed) {
        const auto p = sg::generate(level, seed);
        Board b;
        for (int i = 0; i < 81; ++i) b.d[i] = p.givens[i];
        for (int i = 0; i < 81; ++i) {
            ASSERT_TRUE(p.givens[i] == 0 || p.givens[i] == p.solution[i]) << "seed " << seed << " cell " << i;
        }
        // A lower bound, not an exact count: Fiendish gives 23 digits with seed 1 but stays at 26
        // with seed 0.
        ASSERT_GE(velmar_ui::sudokugrid::filled(p.givens), level.target_givens()) << "seed " << seed;

        int count = 0;
        Board first;
        backtrack(b, count, first);
        // The count stops at 2, so 1 means exactly one solution.
        ASSERT_EQ(count, 1) << level.name() << " seed " << seed;
        for (int i = 0; i < 81; ++i) ASSERT_EQ(first.d[i], p.solution[i]) << "seed " << seed << " cell " << i;

        // Both calls start from the same puzzle. The second also fills naked singles, so naked
        // being true implies both.
        const bool naked = singles(b, false), both = singles(b, true);
        if (level == Level::Gentle) {
            ASSERT_TRUE(naked) << "seed " << seed;
        }
        if (level == Level::Steady || level == Level::Tricky) {
            ASSERT_TRUE(both) << level.name() << " seed " << seed;
        }
        needed_hidden = needed_hidden || (both && !naked);
        // The grader agrees with the test's own singles.
        using velmar_ui::sudokugrid::Grade;
        const Grade want = naked ? Grade::NakedSingles : both ? Grade::HiddenSingles : Grade::Beyond;
        ASSERT_EQ(velmar_ui::sudokugrid::grade(p.givens), want) << level.name() << " seed " << seed;
    }
    // Steady's removals lean on hidden singles, so the grader's hidden
    // branch was really compared above.
    if (level == Level::Steady) {
        EXPECT_TRUE(needed_hidden);
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, SudokuGenerateSweep, ::testing::Range(0, 5), [](const auto& info) {
    return std::string(Level(static_cast<Level::Kind>(info.param)).name());
});

// ---- The generator against qqwing, a sudoku solver of its own ---------------

TEST(SudokuGenerate, QqwingFindsTheOneSolutionOfEveryPuzzleAndNoGuessesBelowHard) {
    if (!orvell_testing::have("qqwing")) GTEST_SKIP() << "qqwing is not installed";
    orvell_testing::TempDir dir;
    std::string lines;
    std::vector<sg::Puzzle> made;
    for (int l = 0; l < 5; ++l) {
        for (std::uint64_t seed = 1; seed <= 200; ++seed) {
            made.push_back(sg::generate(static_cast<Level::Kind>(l), seed));
            // Text lines and puzzles grow in step, so result row i belongs to made[i].
            lines += made.back().givens.text() + "\n";
        }
    }
    const auto file = dir.file("puzzles.txt", lines);
    const auto out = orvell_testing::run("qqwing --solve --count-solutions --stats --one-line --csv < " +
                                         orvell_testing::sh(file.string()));
    ASSERT_TRUE(out);
    // One header line, then per puzzle: solution, count, givens, singles,
    // hidden singles, naked pairs, hidden pairs, pointing, box/line,
    // guesses, backtracks, difficulty.
    std::vector<std::vector<std::string>> rows;
    std::size_t at = out->find('\n') + 1;
    while (at < out->size()) {
        const std::size_t end = out->find('\n', at);
        std::vector<std::string> cols;
        std::string line = out->substr(at, end - at);
        // The condition is <= so that a trailing comma still yields an empty last column: "1,2,"
        // gives "1", "2" and "".
        for (std::size_t c = 0; c <= line.size();) {
            const std::size_t comma = std::min(line.find(',', c), line.size());
            cols.push_back(line.substr(c, comma - c));
            c = comma + 1;
        }
        rows.push_back(cols);
        at = end == std::string::npos ? out->size() : end + 1;
    }
    ASSERT_EQ(rows.size(), made.size());
    for (std::size_t i = 0; i < made.size(); ++i) {
        const auto& p = made[i];
        // Column 9, the guesses, is the highest one read below, so ten columns have to exist
        // before any is indexed.
        ASSERT_GE(rows[i].size(), 10u) << i;
        EXPECT_EQ(rows[i][0], p.solution.text()) << p.level.name() << " seed " << p.seed;
        EXPECT_EQ(rows[i][1], "1") << p.level.name() << " seed " << p.seed;
        EXPECT_EQ(rows[i][2], std::to_string(velmar_ui::sudokugrid::filled(p.givens)));
        // Hard and Fiendish puzzles may need guessing, so their count is not checked.
        if (p.level == Level::Gentle || p.level == Level::Steady || p.level == Level::Tricky) {
            EXPECT_EQ(rows[i][9], "0") << p.level.name() << " seed " << p.seed << " needed guessing";
        }
    }
}
