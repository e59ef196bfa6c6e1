// The minesweeper window's row record: one cell of the board.
#pragma once

#include <QString>

#include "velmar_ui/toolkit/row_list.h"

namespace velmar_minesweeper::ui {

// clang-format off
#define MINESWEEPER_CELL_ROW_FIELDS(F) \
    F(float, size) F(float, x) F(float, y) F(QString, label) F(bool, flagged) F(bool, mine_shown) \
    F(bool, revealed) F(bool, wrong_flag)
// clang-format on
VELMAR_UI_ROW_RECORD(CellRow, MINESWEEPER_CELL_ROW_FIELDS)

using RowList = velmar_ui::toolkit::RowList;
template <class R>
using RowListOf = velmar_ui::toolkit::RowListOf<R>;

}  // namespace velmar_minesweeper::ui
