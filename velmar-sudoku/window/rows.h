// The sudoku window's list rows: one cell of the grid (its fields are the
// game's plain row's, view/rows.h, by name); a key is the toolkit's KeyCap.
#pragma once

#include <QString>
#include <QVariantList>

#include "view/rows.h"
#include "velmar_ui/toolkit/key_cap.h"
#include "velmar_ui/toolkit/row_list.h"

namespace velmar_sudoku::ui {

// clang-format off
#define SUDOKU_CELL_ENTRY_FIELDS(F)                                                                            \
    F(float, x) F(float, y) F(float, width) F(float, height) F(float, touch_x) F(float, touch_y)                 \
    F(float, touch_width) F(float, touch_height) F(QString, text) F(bool, given) F(QVariantList, marks)          \
    F(bool, selected) F(bool, wrong)
// clang-format on
VELMAR_UI_ROW_RECORD(CellEntry, SUDOKU_CELL_ENTRY_FIELDS)

// A cell's marks as the window's list of nine flags.
inline QVariantList window_value(const Marks& marks) {
    QVariantList out;
    out.reserve(9);
    for (bool m : marks) out.push_back(m);
    return out;
}

using RowList = velmar_ui::toolkit::RowList;
template <class R>
using RowListOf = velmar_ui::toolkit::RowListOf<R>;

}  // namespace velmar_sudoku::ui
