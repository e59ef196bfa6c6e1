// The notes window's row records: a note of the list page, a run and a mark
// of the read page, a row of the open menu (a key is the toolkit's KeyCap).
#pragma once

#include <QString>

#include "velmar_ui/toolkit/key_cap.h"
#include "velmar_ui/toolkit/row_list.h"

namespace velmar_notes::ui {

// clang-format off
#define NOTES_NOTE_ROW_FIELDS(F) F(QString, detail) F(QString, when) F(QString, title)
// clang-format on
VELMAR_UI_ROW_RECORD(NoteRowData, NOTES_NOTE_ROW_FIELDS)

// clang-format off
#define NOTES_READ_LINE_FIELDS(F) \
    F(QString, text) F(int, style) F(float, height) F(float, width) F(float, x) F(float, y) F(bool, rule)
// clang-format on
VELMAR_UI_ROW_RECORD(ReadLineRow, NOTES_READ_LINE_FIELDS)

// clang-format off
#define NOTES_READ_MARK_FIELDS(F) \
    F(float, height) F(int, style) F(int, line) F(float, width) F(float, x) F(float, y)
// clang-format on
VELMAR_UI_ROW_RECORD(ReadMarkRow, NOTES_READ_MARK_FIELDS)

// clang-format off
#define NOTES_MENU_ENTRY_FIELDS(F) F(QString, hint) F(QString, label) F(bool, ticked)
// clang-format on
VELMAR_UI_ROW_RECORD(MenuEntryRow, NOTES_MENU_ENTRY_FIELDS)

using RowList = velmar_ui::toolkit::RowList;
template <class R>
using RowListOf = velmar_ui::toolkit::RowListOf<R>;

}  // namespace velmar_notes::ui
