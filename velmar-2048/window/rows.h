// The 2048 window's row records: one board cell, and one cap of the page
// (KeyButton's names: kind, cap_*, hit_*, on, locked, pressed).
#pragma once

#include <QString>

#include "velmar_ui/toolkit/row_list.h"

namespace velmar_2048::ui {

#define TILES_CELL_FIELDS(F) \
    F(float, height) F(float, width) F(bool, high) F(bool, long_number) F(QString, text) F(float, x) F(float, y)
VELMAR_UI_ROW_RECORD(TileCell, TILES_CELL_FIELDS)

#define TILES_CAP_FIELDS(F)                                                                                 \
    F(int, kind) F(QString, label) F(float, cap_x) F(float, cap_y) F(float, cap_width) F(float, cap_height) \
    F(float, hit_x) F(float, hit_y) F(float, hit_width) F(float, hit_height) F(bool, on) F(bool, locked)    \
    F(bool, pressed)
VELMAR_UI_ROW_RECORD(TilesCap, TILES_CAP_FIELDS)

using RowList = velmar_ui::toolkit::RowList;
template <class R>
using RowListOf = velmar_ui::toolkit::RowListOf<R>;

}  // namespace velmar_2048::ui
