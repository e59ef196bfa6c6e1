/*
 * Copies the layout's sizes and the game's state into the view record, converting the sizes to
 * float. Cells and keys are built afresh on each paint, which leaves the sizes from place alone,
 * so a new layout needs both calls.
 */
#include "view/present.h"

#include "view/rows.h"

namespace velmar_sudoku {

void place(ui::SudokuView& view, const sudokugame::Layout& layout) {
    view.surface_width = static_cast<float>(layout.width);
    view.surface_height = static_cast<float>(layout.height);
    view.grid_x = static_cast<float>(layout.grid_x);
    view.grid_y = static_cast<float>(layout.grid_y);
    view.cell_size = static_cast<float>(layout.cell);
    view.status_x = static_cast<float>(layout.status.x);
    view.status_y = static_cast<float>(layout.status.y);
    view.status_width = static_cast<float>(layout.status.width);
    view.status_height = static_cast<float>(layout.status.height);
}

void paint(ui::SudokuView& view, const sudokugame::Layout& layout, const sudokugame::Game& game,
           std::optional<std::size_t> pressed) {
    // Cell positions come from this layout, so it must be the one last given to place.
    view.cells = ui::cell_rows(game, layout);
    view.caps = ui::cap_rows(layout, pressed);
    view.status = game.status_text();
}

}  // namespace velmar_sudoku
