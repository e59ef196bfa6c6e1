// The falling-blocks window's row records: a square of the field or of a
// preview, and a control.
#pragma once

#include <QString>

#include "velmar_ui/toolkit/row_list.h"

namespace velmar_blocks::ui {

#define BLOCKS_CELL_VIEW_FIELDS(F) F(float, x) F(float, y) F(float, width) F(float, height) F(bool, filled)
VELMAR_UI_ROW_RECORD(CellView, BLOCKS_CELL_VIEW_FIELDS)

#define BLOCKS_CAP_VIEW_FIELDS(F)                                                                          \
    F(int, glyph) F(float, x) F(float, y) F(float, width) F(float, height) F(float, touch_x) F(float, touch_y) \
        F(float, touch_width) F(float, touch_height) F(QString, label) F(bool, inverted) F(bool, pressed)
VELMAR_UI_ROW_RECORD(CapView, BLOCKS_CAP_VIEW_FIELDS)

using RowList = velmar_ui::toolkit::RowList;
template <class R>
using RowListOf = velmar_ui::toolkit::RowListOf<R>;

}  // namespace velmar_blocks::ui
