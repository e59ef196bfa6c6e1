// The five-letter window's row records: a board tile and an outline box (a
// key cap is the toolkit's key record, velmar_ui::toolkit::KeyCap).
#pragma once

#include <QString>

#include "velmar_ui/toolkit/key_cap.h"
#include "velmar_ui/toolkit/row_list.h"

namespace velmar_fiveletters::ui {

// clang-format off
#define FIVELETTERS_TILE_ROW_FIELDS(F) \
    F(QString, letter) F(float, height) F(int, mark) F(float, width) F(float, x) F(float, y) F(bool, small)
// clang-format on
VELMAR_UI_ROW_RECORD(TileRow, FIVELETTERS_TILE_ROW_FIELDS)

// clang-format off
#define FIVELETTERS_OUTLINE_ROW_FIELDS(F) F(float, height) F(float, width) F(float, x) F(float, y)
// clang-format on
VELMAR_UI_ROW_RECORD(OutlineRow, FIVELETTERS_OUTLINE_ROW_FIELDS)

using RowList = velmar_ui::toolkit::RowList;
template <class R>
using RowListOf = velmar_ui::toolkit::RowListOf<R>;

}  // namespace velmar_fiveletters::ui
