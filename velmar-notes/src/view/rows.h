// A note of the list page as the window shows it, Qt-free.
#pragma once

#include <cstdint>
#include <string>

#include "game/notesread.h"
#include "velmar_ui/services/keyboard.h"

namespace velmar_notes::notesview {

struct NoteRow {
    std::string detail;  // the preview line
    std::string when;    // "YYYY-MM-DD" in UTC; empty for time 0
    std::string title;
    bool operator==(const NoteRow&) const = default;
};

// A row of the open menu.
struct MenuEntry {
    std::string hint;  // always empty in this app
    std::string label;
    bool ticked = false;
    bool operator==(const MenuEntry&) const = default;
};
// A key of the on-screen keyboard as the window draws it.
using KeyRow = velmar_ui::keyboard::KeyRow;

// A modification time as the list shows it.
std::string day_of(std::uint64_t unix_seconds);

}  // namespace velmar_notes::notesview
