// The chess window's list rows: one board square, one control. Their fields
// are the plain rows' (lib/view_rows.h), by name.
#pragma once

#include <QString>

#include "view/view_rows.h"
#include "velmar_ui/toolkit/row_list.h"

namespace velmar_chess::ui {

#define CHESS_SQUARE_ENTRY_FIELDS(F)                                                                           \
    F(float, x) F(float, y) F(float, w) F(float, h) F(float, tx) F(float, ty) F(float, tw) F(float, th)         \
    F(QString, glyph) F(bool, dark) F(bool, last_move) F(bool, selected) F(bool, target)
VELMAR_UI_ROW_RECORD(SquareEntry, CHESS_SQUARE_ENTRY_FIELDS)

#define CHESS_CAP_ENTRY_FIELDS(F)                                                                              \
    F(int, kind) F(QString, label) F(float, cap_x) F(float, cap_y) F(float, cap_width) F(float, cap_height)     \
    F(float, hit_x) F(float, hit_y) F(float, hit_width) F(float, hit_height) F(bool, on) F(bool, locked)        \
    F(bool, pressed)
VELMAR_UI_ROW_RECORD(CapEntry, CHESS_CAP_ENTRY_FIELDS)

using RowList = velmar_ui::toolkit::RowList;
template <class R>
using RowListOf = velmar_ui::toolkit::RowListOf<R>;

}  // namespace velmar_chess::ui
