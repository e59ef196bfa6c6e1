// A recorded game for the kill tests: seed 1 at Steady, each move a
// selection and an entry, or pencil mode and a pencil mark, so that every
// move saves once or twice.
#pragma once

#include <vector>

#include "game/game.h"

namespace sudoku_replay {

using velmar_sudoku::sudokugame::Control;
using velmar_sudoku::sudokugame::Game;
using velmar_sudoku::sudokugame::Input;

inline Game start() {
    return Game::from_puzzle(velmar_ui::sudokugen::generate(velmar_ui::sudokugen::Level::Steady, 1));
}

// The inputs of move i, on the i-th empty cell, which it selects first
// (another cell than the last move's, so the tap never takes a selection
// away, and a game resumed without its selection plays the same).
inline std::vector<Input> move(const Game& g, int i) {
    int seen = 0;
    for (std::uint32_t c = 0; c < 81; ++c) {
        if (g.puzzle().givens[c] != 0 || seen++ < i) continue;
        const std::uint32_t mark = 1 + (c + 1) % 9;
        switch (i % 3) {
            case 0:
                return {Input::cell(c), Input::digit(g.puzzle().solution[c])};
            case 1:
                return {Input::cell(c), Input::of_control(Control::Pencil), Input::digit(mark)};
            default:
                return {Input::cell(c), Input::digit(mark), Input::of_control(Control::Pencil)};
        }
    }
    return {};
}

}  // namespace sudoku_replay
