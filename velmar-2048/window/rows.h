// The 2048 window's row records: one board cell (a cap of the page is the
// toolkit's key record, velmar_ui::toolkit::KeyCap).
#pragma once

#include <QString>

#include "velmar_ui/toolkit/key_cap.h"
#include "velmar_ui/toolkit/row_list.h"

namespace velmar_2048::ui {

// clang-format off
#define TILES_CELL_FIELDS(F) \
    F(float, height) F(float, width) F(bool, high) F(bool, long_number) F(QString, text) F(float, x) F(float, y)
// clang-format on
VELMAR_UI_ROW_RECORD(TileCell, TILES_CELL_FIELDS)

using RowList = velmar_ui::toolkit::RowList;
template <class R>
using RowListOf = velmar_ui::toolkit::RowListOf<R>;

}  // namespace velmar_2048::ui
