// The statistics window's row records: a day of the week chart and a book
// of the current page.
#pragma once

#include <QImage>
#include <QString>

#include "velmar_ui/toolkit/row_list.h"

namespace velmar_stats::ui {

// clang-format off
#define STATS_WEEK_BAR_FIELDS(F) F(QString, letter) F(float, level) F(bool, today)
// clang-format on
VELMAR_UI_ROW_RECORD(WeekBar, STATS_WEEK_BAR_FIELDS)

// clang-format off
#define STATS_BOOK_ROW_FIELDS(F) \
    F(QImage, cover) F(QString, author) F(QString, read_text) F(QString, hours_text) F(QString, left_text) \
    F(QString, sittings_text) F(QString, title) F(float, progress) F(bool, has_cover)
// clang-format on
VELMAR_UI_ROW_RECORD(BookRow, STATS_BOOK_ROW_FIELDS)

using RowList = velmar_ui::toolkit::RowList;
template <class R>
using RowListOf = velmar_ui::toolkit::RowListOf<R>;

}  // namespace velmar_stats::ui
