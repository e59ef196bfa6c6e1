// The falling-blocks window's row records: a square of the field or of a
// preview (a control is the toolkit's key record, velmar_ui::toolkit::KeyCap).
#pragma once

#include <QString>

#include "velmar_ui/toolkit/key_cap.h"
#include "velmar_ui/toolkit/row_list.h"

namespace velmar_blocks::ui {

// clang-format off
#define BLOCKS_CELL_VIEW_FIELDS(F) F(float, x) F(float, y) F(float, width) F(float, height) F(bool, filled)
// clang-format on
VELMAR_UI_ROW_RECORD(CellView, BLOCKS_CELL_VIEW_FIELDS)

using RowList = velmar_ui::toolkit::RowList;
template <class R>
using RowListOf = velmar_ui::toolkit::RowListOf<R>;

}  // namespace velmar_blocks::ui
