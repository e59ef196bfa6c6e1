// The row records of the reader window's lists.
//
// Each record is a plain value (fields compare, texts are Qt's shared
// strings) whose fields are listed once, in their fixed order, by an X-macro;
// the window's list models turn the same list into the roles the screens
// read (`title`, `level`, ...).
#pragma once

#include <cstdint>

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "velmar_ui/toolkit/key_cap.h"
#include "velmar_ui/toolkit/row_list.h"
#include "velmar_ui/toolkit/slider_end.h"

namespace velmar_reader::readerui {

// F(type, field) for each field, in the record's order. Lengths are float.

// One entry of the table of contents (`toc_rows`).
// clang-format off
#define VELMAR_LIST_ROW_FIELDS(F) F(QString, title) F(int, level) F(bool, current)
// clang-format on

// One row of a small drop-down menu (`menu_rows`, `more_rows`,
// `settings_menu_rows`).
// clang-format off
#define VELMAR_MENU_ROW_FIELDS(F) F(QString, label) F(bool, selected)
// clang-format on

// One row of the selection pop-up (`popup_rows`).
// clang-format off
#define VELMAR_POPUP_ROW_FIELDS(F) F(QString, label) F(bool, back) F(bool, more)
// clang-format on

// One row of the annotations sheet or of the search results.
// clang-format off
#define VELMAR_ANNOT_ROW_FIELDS(F) \
    F(QString, chapter) F(QString, when) F(QString, note) F(QString, passage) F(int, kind)
// clang-format on

// One line of the look-up card (`dict_senses`, `wiki_lines`).
// clang-format off
#define VELMAR_SENSE_ROW_FIELDS(F) F(QString, text) F(int, style) F(bool, bold)
// clang-format on

// One face of the font list (`face_rows`).
// clang-format off
#define VELMAR_FONT_ROW_FIELDS(F) F(QString, name) F(bool, sans) F(bool, chosen)
// clang-format on

// One row of the settings screen (`settings_rows`).
// clang-format off
#define VELMAR_SET_ROW_FIELDS(F)                                                                       \
    F(QString, key) F(QString, label) F(QString, value) F(float, label_top) F(float, height) F(int, kind) \
    F(float, rule_y) F(float, y) F(bool, on)
// clang-format on

VELMAR_UI_ROW_RECORD(ListRow, VELMAR_LIST_ROW_FIELDS)
VELMAR_UI_ROW_RECORD(MenuRow, VELMAR_MENU_ROW_FIELDS)
VELMAR_UI_ROW_RECORD(PopupRow, VELMAR_POPUP_ROW_FIELDS)
VELMAR_UI_ROW_RECORD(AnnotRow, VELMAR_ANNOT_ROW_FIELDS)
VELMAR_UI_ROW_RECORD(SenseRow, VELMAR_SENSE_ROW_FIELDS)
VELMAR_UI_ROW_RECORD(FontRow, VELMAR_FONT_ROW_FIELDS)
VELMAR_UI_ROW_RECORD(SetRow, VELMAR_SET_ROW_FIELDS)

// One key of the on-screen keyboard (`keys`): the toolkit's key record.
using KeyCap = velmar_ui::toolkit::KeyCap;

// The window's list models (the toolkit's, one per list property).
using RowList = velmar_ui::toolkit::RowList;
template <class R>
using RowListOf = velmar_ui::toolkit::RowListOf<R>;

// What an end button of a slider shows: the toolkit's SliderEnd.
using SliderEnd = velmar_ui::toolkit::SliderEnd;

}  // namespace velmar_reader::readerui
