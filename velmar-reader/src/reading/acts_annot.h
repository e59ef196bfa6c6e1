// The annotations sheet's menus in the reading mode: the filter and the
// sort of the list, and the export of the book's highlights and notes into
// the notes folder, whose outcome the message box shows.
#pragma once

#include <cstdint>
#include <string>

namespace velmar_reader::app {

struct Reading;

// Opens the named menu ("filter", "sort", "more"); the same name again, an
// empty or an unknown one closes whatever menu or message is up.
void annot_menu_opened(Reading& r, const std::string& menu);
// The open menu's row: a filter or a sort takes effect and the list goes
// back to its first page; the more menu's row exports the notes.
void annot_menu_picked(Reading& r, std::uint32_t index);

}  // namespace velmar_reader::app
