// The Files window's row records: a listing row, a menu item, a line of
// the Details page, a folder of the Move page (a key is the toolkit's key
// record, velmar_ui::toolkit::KeyCap).
#pragma once

#include <QString>

#include "velmar_ui/toolkit/key_cap.h"
#include "velmar_ui/toolkit/row_list.h"

namespace velmar_files::ui {

// clang-format off
#define FILES_FILE_ROW_FIELDS(F) F(QString, detail) F(QString, name) F(bool, can_open) F(bool, is_folder)
// clang-format on
VELMAR_UI_ROW_RECORD(FileRow, FILES_FILE_ROW_FIELDS)

// clang-format off
#define FILES_MENU_ITEM_FIELDS(F) F(QString, hint) F(QString, label) F(bool, ticked)
// clang-format on
VELMAR_UI_ROW_RECORD(MenuItem, FILES_MENU_ITEM_FIELDS)

// clang-format off
#define FILES_DETAIL_ROW_FIELDS(F) F(QString, label) F(QString, value)
// clang-format on
VELMAR_UI_ROW_RECORD(DetailRow, FILES_DETAIL_ROW_FIELDS)

// clang-format off
#define FILES_MOVE_FOLDER_FIELDS(F) F(QString, label) F(bool, here)
// clang-format on
VELMAR_UI_ROW_RECORD(MoveFolder, FILES_MOVE_FOLDER_FIELDS)

using RowList = velmar_ui::toolkit::RowList;
template <class R>
using RowListOf = velmar_ui::toolkit::RowListOf<R>;

}  // namespace velmar_files::ui
