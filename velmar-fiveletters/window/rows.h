// The five-letter window's row records: a board tile, a key cap (the touch
// box x..height, the drawn box cap_x..cap_height) and an outline box.
#pragma once

#include <QString>

#include "velmar_ui/toolkit/row_list.h"

namespace velmar_fiveletters::ui {

#define FIVELETTERS_TILE_ROW_FIELDS(F) \
    F(QString, letter) F(float, height) F(int, mark) F(float, width) F(float, x) F(float, y) F(bool, small)
VELMAR_UI_ROW_RECORD(TileRow, FIVELETTERS_TILE_ROW_FIELDS)

#define FIVELETTERS_KEY_CAP_FIELDS(F)                                                                    \
    F(int, kind) F(QString, label) F(float, x) F(float, y) F(float, width) F(float, height) F(float, cap_x) \
    F(float, cap_y) F(float, cap_width) F(float, cap_height) F(bool, on) F(bool, locked) F(bool, pressed)
VELMAR_UI_ROW_RECORD(KeyCap, FIVELETTERS_KEY_CAP_FIELDS)

#define FIVELETTERS_OUTLINE_ROW_FIELDS(F) F(float, height) F(float, width) F(float, x) F(float, y)
VELMAR_UI_ROW_RECORD(OutlineRow, FIVELETTERS_OUTLINE_ROW_FIELDS)

using RowList = velmar_ui::toolkit::RowList;
template <class R>
using RowListOf = velmar_ui::toolkit::RowListOf<R>;

}  // namespace velmar_fiveletters::ui
