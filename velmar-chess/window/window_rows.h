// The chess window's list rows: one board square (its fields are the plain
// row's, view/view_rows.h, by name); a control is the toolkit's key record.
#pragma once

#include <QString>

#include "view/view_rows.h"
#include "velmar_ui/toolkit/key_cap.h"
#include "velmar_ui/toolkit/row_list.h"

namespace velmar_chess::ui {

// clang-format off
#define CHESS_SQUARE_ENTRY_FIELDS(F)                                                                           \
    F(float, x) F(float, y) F(float, w) F(float, h) F(float, tx) F(float, ty) F(float, tw) F(float, th)         \
    F(QString, glyph) F(bool, dark) F(bool, last_move) F(bool, selected) F(bool, target)
// clang-format on
VELMAR_UI_ROW_RECORD(SquareEntry, CHESS_SQUARE_ENTRY_FIELDS)

using RowList = velmar_ui::toolkit::RowList;
template <class R>
using RowListOf = velmar_ui::toolkit::RowListOf<R>;

}  // namespace velmar_chess::ui
