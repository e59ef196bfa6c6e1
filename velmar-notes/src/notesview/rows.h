// A note of the list page as the window shows it, Qt-free.
#pragma once

#include <cstdint>
#include <string>

#include "notesread/notesread.h"

namespace velmar_notes::notesview {

struct NoteRow {
    std::string detail;  // the preview line
    std::string when;    // "YYYY-MM-DD" in UTC; empty for time 0
    std::string title;
    bool operator==(const NoteRow&) const = default;
};

// A key of the on-screen keyboard as the window draws it (the toolkit's
// KeyCap record): its glyph kind, label, drawn cap and tap box, and whether
// it is on, locked, or flashed as just tapped.
struct KeyRow {
    int kind = 0;
    std::string label;
    float cap_x = 0, cap_y = 0, cap_width = 0, cap_height = 0;
    float hit_x = 0, hit_y = 0, hit_width = 0, hit_height = 0;
    bool on = false, locked = false, pressed = false;
    bool operator==(const KeyRow&) const = default;
};

// A modification time as the list shows it.
std::string day_of(std::uint64_t unix_seconds);

}  // namespace velmar_notes::notesview
