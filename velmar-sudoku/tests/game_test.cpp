/*
 * Plays whole Sudoku games through Game::handle on seeded puzzles and reads the outcome back
 * through the accessors, status_text and view. The generator gives the same grid for the same
 * level and seed, which is why exact cells, digits and counts can be written down here. Inputs act
 * on the state left by the ones before them: a digit needs a selection first, and Pencil decides
 * whether that digit becomes an entry or a mark. The bool from handle says whether the game asks
 * for a save.
 */
#include "game/game.h"

#include <gtest/gtest.h>

#include <limits>

#include "layout/layout.h"

using namespace velmar_sudoku::sudokugame;
namespace gen = velmar_ui::sudokugen;

namespace {

// Seed 1 at Steady: cell 0 is empty (its solution 3), cell 1 empty (5),
// cell 2 the given 9.
Game steady_one() { return Game::from_puzzle(gen::generate(Level::Steady, 1)); }

// Cell numbers, used both as inputs and as indexes into entries() and marks(). They fit only the
// puzzle of steady_one, so another seed or level there needs other numbers here.
constexpr std::uint8_t kEmpty = 0, kEmpty2 = 1, kGiven = 2;

Input sel(std::uint32_t n) { return Input::cell(n); }
Input dig(std::uint32_t d) { return Input::digit(d); }
Input ctl(Control c) { return Input::of_control(c); }

}  // namespace

TEST(SudokuGame, FreshGameAndItsStatus) {
    const Game g = steady_one();
    EXPECT_FALSE(g.selection());
    EXPECT_FALSE(g.pencil());
    // to_go counts the cells still without a digit: 45 of 81, so this puzzle has 36 givens.
    EXPECT_EQ(g.to_go(), 45u);
    EXPECT_EQ(g.status_text(), "Steady. 45 to go.");
}

TEST(SudokuGame, HandleAnswersAndStatusLines) {
    // One row plays the inputs of before, then checks the answer and the status line for input
    // alone. A null status leaves the text unchecked, as in the rows that move on to another
    // puzzle.
    struct Case {
        const char* what;
        std::vector<Input> before;
        Input input;
        bool saves;
        const char* status;
    };
    // The saves column is not the same as "something changed". A pencil mark answers false
    // although it alters the saved text, and PuzzleKeeper finds that change by itself. Ending a
    // check can answer true even though no digit changed, as when a cell is selected after it,
    // while a cell past the grid ends the check and still answers false.
    const std::vector<Case> cases = {
        {"select a cell", {}, sel(kEmpty), false, "Steady. 45 to go."},
        {"a cell past the grid", {sel(kEmpty)}, sel(81), false, "Steady. 45 to go."},
        {"enter a digit", {sel(kEmpty)}, dig(3), true, "Steady. 44 to go."},
        {"the same digit again clears it", {sel(kEmpty), dig(3)}, dig(3), true, "Steady. 45 to go."},
        {"a digit without a selection", {}, dig(3), false, "Steady. 45 to go."},
        {"a digit on a given", {sel(kGiven)}, dig(3), false, "Steady. 45 to go."},
        {"digit 0 or 10", {sel(kEmpty)}, dig(10), false, "Steady. 45 to go."},
        {"pencil mode", {}, ctl(Control::Pencil), false, "Pencil. A digit makes a note."},
        {"a pencil mark", {sel(kEmpty), ctl(Control::Pencil)}, dig(4), false, "Pencil. A digit makes a note."},
        {"erase an entry", {sel(kEmpty), dig(3)}, ctl(Control::Erase), true, "Steady. 45 to go."},
        {"erase marks only",
         {sel(kEmpty), ctl(Control::Pencil), dig(4)},
         ctl(Control::Erase),
         true,
         "Pencil. A digit makes a note."},
        {"erase an empty cell", {sel(kEmpty)}, ctl(Control::Erase), false, "Steady. 45 to go."},
        {"erase with a check showing",
         {sel(kEmpty), ctl(Control::Check)},
         ctl(Control::Erase),
         true,
         "Steady. 45 to go."},
        {"check with nothing entered", {}, ctl(Control::Check), false, "Nothing wrong so far."},
        {"check twice", {ctl(Control::Check)}, ctl(Control::Check), true, "Nothing wrong so far."},
        {"any input ends the check", {ctl(Control::Check)}, sel(81), false, "Steady. 45 to go."},
        {"a cell after a check", {ctl(Control::Check)}, sel(kEmpty), true, "Steady. 45 to go."},
        {"one wrong", {sel(kEmpty), dig(4)}, ctl(Control::Check), false, "One of those is wrong."},
        // 4 at cell 0 and 3 at cell 1 clash with nothing, yet both differ
        // from the solution.
        {"two wrong", {sel(kEmpty), dig(4), sel(kEmpty2), dig(3)}, ctl(Control::Check), false, "2 of those are wrong."},
        {"a right entry is not wrong", {sel(kEmpty), dig(3)}, ctl(Control::Check), false, "Nothing wrong so far."},
        {"new puzzle", {sel(kEmpty), dig(3), ctl(Control::Pencil)}, ctl(Control::NewPuzzle), true, nullptr},
        {"next level", {}, ctl(Control::Level), true, nullptr},
    };
    for (const Case& c : cases) {
        Game g = steady_one();
        // The answers of the leading inputs are dropped, so a row can't fail on them.
        for (const Input& i : c.before) g.handle(i);
        EXPECT_EQ(g.handle(c.input), c.saves) << c.what;
        if (c.status != nullptr) {
            EXPECT_EQ(g.status_text(), c.status) << c.what;
        }
    }
}

TEST(SudokuGame, EntriesAndMarksShareACell) {
    Game g = steady_one();
    g.handle(sel(kEmpty));
    g.handle(ctl(Control::Pencil));
    g.handle(dig(1));
    g.handle(dig(9));
    // Digit d is bit d - 1 of the cell's marks: 1 sets bit 0 and 9 sets bit 8, which together read
    // 0b100000001.
    EXPECT_EQ(g.marks()[kEmpty], 0b100000001);
    // Pencil is a toggle, so this second press goes back to making entries. The cell stays
    // selected all the while.
    g.handle(ctl(Control::Pencil));
    g.handle(dig(3));
    EXPECT_EQ(g.entries()[kEmpty], 3);
    EXPECT_EQ(g.marks()[kEmpty], 0) << "an entry clears the cell's marks";
    g.handle(ctl(Control::Pencil));
    g.handle(dig(2));
    EXPECT_EQ(g.entries()[kEmpty], 3) << "a mark keeps the entry";
    EXPECT_EQ(g.marks()[kEmpty], 0b10);
    g.handle(ctl(Control::Pencil));
    // 5 differs from the 3 in the cell and so replaces it. A second 3 would have emptied the cell
    // instead.
    g.handle(dig(5));
    EXPECT_EQ(g.entries()[kEmpty], 5) << "another digit replaces the entry";
    EXPECT_EQ(g.marks()[kEmpty], 0);
    // Puts a mark beside the entry, so that Erase has both to remove in one press.
    g.handle(ctl(Control::Pencil));
    g.handle(dig(7));
    g.handle(ctl(Control::Erase));
    EXPECT_EQ(g.entries()[kEmpty], 0);
    EXPECT_EQ(g.marks()[kEmpty], 0);

    g.handle(sel(kGiven));
    g.handle(ctl(Control::Pencil));
    g.handle(dig(1));
    EXPECT_EQ(g.marks()[kGiven], 0) << "no mark goes on a given";
}

TEST(SudokuGame, SelectionMovesAndToggles) {
    Game g = steady_one();
    g.handle(sel(10));
    EXPECT_EQ(g.selection(), 10);
    g.handle(sel(20));
    EXPECT_EQ(g.selection(), 20);
    // Tapping the selected cell again takes the selection away.
    g.handle(sel(20));
    EXPECT_FALSE(g.selection());
    // Selects 20 once more, so that the tap past the grid has a selection it could wrongly change.
    g.handle(sel(20));
    g.handle(sel(200));
    EXPECT_EQ(g.selection(), 20) << "a cell past the grid changes nothing";
}

TEST(SudokuGame, LevelAndNewMakeTheNextPuzzle) {
    // Fiendish shows the wrap: the next level after it is Gentle, and the seed goes from 41 to 42.
    Game g = Game::from_puzzle(gen::generate(Level::Fiendish, 41));
    // Pencil mode and a selection are set first so that the checks below can see the new puzzle
    // clear them.
    g.handle(ctl(Control::Pencil));
    g.handle(sel(3));
    g.handle(ctl(Control::Level));
    EXPECT_EQ(g.level(), Level::Gentle);
    EXPECT_EQ(g.puzzle().seed, 42u);
    EXPECT_EQ(g.puzzle().givens, gen::generate(Level::Gentle, 42).givens);
    EXPECT_FALSE(g.pencil());
    EXPECT_FALSE(g.selection());

    // At the largest 64-bit seed, adding one wraps to 0. NewPuzzle moves the seed on but keeps the
    // level, unlike Level, which changes both.
    Game top = Game::from_puzzle(gen::generate(Level::Tricky, std::numeric_limits<std::uint64_t>::max()));
    top.handle(ctl(Control::NewPuzzle));
    EXPECT_EQ(top.level(), Level::Tricky);
    EXPECT_EQ(top.puzzle().seed, 0u);
    EXPECT_EQ(top.puzzle().givens, gen::generate(Level::Tricky, 0).givens);
}

TEST(SudokuGame, FinishingAndAClashOnAFullBoard) {
    Game g = steady_one();
    const auto& p = g.puzzle();
    for (std::uint32_t c = 0; c < 81; ++c) {
        // Givens take no entry, so only the empty cells are played, one selection and one digit
        // each.
        if (p.givens[c] != 0) continue;
        g.handle(sel(c));
        g.handle(dig(p.solution[c]));
    }
    EXPECT_TRUE(g.is_finished());
    EXPECT_EQ(g.status_text(), "Finished. That was a Steady one.");
    g.handle(ctl(Control::Check));
    EXPECT_EQ(g.status_text(), "Finished. That was a Steady one.") << "finished comes first";

    // Swap two entries of one row: the board is full but clashes.
    g.handle(sel(kEmpty));
    // Cell 0 now gets 5 and cell 1 gets 3. Row and box still hold those digits once, but columns 0
    // and 1 now hold one of them twice, so a full board is not enough to count as finished.
    g.handle(dig(p.solution[kEmpty2]));
    g.handle(sel(kEmpty2));
    g.handle(dig(p.solution[kEmpty]));
    EXPECT_FALSE(g.is_finished());
    EXPECT_EQ(g.status_text(), "Steady. 0 to go.");
}

TEST(SudokuGame, ViewComparesWhatTheScreenShows) {
    const auto lay = layout(1264, 1680, Level::Steady, false).value();
    Game g = steady_one();
    // The -1 stands for no pressed key; the view below passes 3, the index of a key in caps.
    const View first = g.view(lay.caps, -1);
    EXPECT_EQ(first.givens.size(), 81u);
    // Three characters for each of the 81 cells make 243, and nine digit keys with five controls
    // make the 14 captions.
    EXPECT_EQ(first.marks, std::string(243, '0'));
    EXPECT_EQ(first.captions.size(), 14u);
    EXPECT_EQ(g.view(lay.caps, -1).compare(first), View::Change::Same);
    EXPECT_EQ(g.view(lay.caps, 3).compare(first), View::Change::Changed) << "a pressed key alone";

    g.handle(sel(kEmpty));
    const View selected = g.view(lay.caps, -1);
    EXPECT_EQ(selected.selected, 0);
    EXPECT_EQ(selected.compare(first), View::Change::Changed);

    const auto pencil_lay = layout(1264, 1680, Level::Steady, true).value();
    // The game is not in pencil mode here and its selection has not moved. Only the caps passed in
    // differ, which is enough for Changed.
    EXPECT_EQ(g.view(pencil_lay.caps, -1).compare(selected), View::Change::Changed) << "the Pencil key's look";

    g.handle(ctl(Control::NewPuzzle));
    // A new puzzle has its own answer, apart from the plain Changed that a selection or a key
    // gives.
    EXPECT_EQ(g.view(lay.caps, -1).compare(selected), View::Change::NewPuzzle);
}
