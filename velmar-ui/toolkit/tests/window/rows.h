// The test window's row record.
#pragma once

#include <QString>

#include "velmar_ui/toolkit/row_list.h"

namespace velmar_ui::toolkit::window_test {

// clang-format off
#define TEST_ITEM_ROW_FIELDS(F) F(QString, name) F(int, size)
// clang-format on
VELMAR_UI_ROW_RECORD(ItemRow, TEST_ITEM_ROW_FIELDS)

}  // namespace velmar_ui::toolkit::window_test
