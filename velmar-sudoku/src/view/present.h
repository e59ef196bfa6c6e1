// What the sudoku window shows, written into its plain view record (whose
// apply() writes what changed in one batch): the layout's sizes, and the
// game's cells, the keys and the status line. No Qt.
#pragma once

#include <cstddef>
#include <optional>

#include "game/game.h"
#include "layout/layout.h"
#include "sudoku_window/window_view.h"

namespace velmar_sudoku {

// The layout's sizes into the view.
void place(ui::SudokuView& view, const sudokugame::Layout& layout);
// The game's cells, the layout's keys (the pressed one marked) and the
// status sentence into the view.
void paint(ui::SudokuView& view, const sudokugame::Layout& layout, const sudokugame::Game& game,
           std::optional<std::size_t> pressed);

}  // namespace velmar_sudoku
