// The DozuvUrez window's row record: one row of a list page.
#pragma once

#include <QString>

#include "velmar_ui/toolkit/row_list.h"

namespace velmar_dozuvurez::ui {

// clang-format off
#define DOZUVUREZ_CHOOSER_ROW_FIELDS(F) F(QString, detail) F(QString, title)
// clang-format on
VELMAR_UI_ROW_RECORD(ChooserRow, DOZUVUREZ_CHOOSER_ROW_FIELDS)

using RowList = velmar_ui::toolkit::RowList;
template <class R>
using RowListOf = velmar_ui::toolkit::RowListOf<R>;

}  // namespace velmar_dozuvurez::ui
