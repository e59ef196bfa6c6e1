// The solitaire window's row record: one card or slot of its two card lists.
#pragma once

#include <QString>

#include "velmar_ui/toolkit/row_list.h"

namespace velmar_solitaire::ui {

// clang-format off
#define SOLITAIRE_CARD_VIEW_FIELDS(F)                                                                          \
    F(float, height) F(float, width) F(float, x) F(float, y) F(QString, label) F(QString, suit) F(bool, back)    \
    F(bool, blank) F(bool, selected)
// clang-format on
VELMAR_UI_ROW_RECORD(CardView, SOLITAIRE_CARD_VIEW_FIELDS)

using RowList = velmar_ui::toolkit::RowList;
template <class R>
using RowListOf = velmar_ui::toolkit::RowListOf<R>;

}  // namespace velmar_solitaire::ui
