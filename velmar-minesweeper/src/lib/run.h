// velmar-minesweeper from start-up to the end: the saved board, the panel
// turned for the level, the window, the light, the input and the one loop.
#pragma once

namespace velmar_minesweeper {

// The program: 0 after a normal end, 1 after an error (printed after
// "Minesweeper: ").
int main_entry();

}  // namespace velmar_minesweeper
