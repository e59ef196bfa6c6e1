// The row records the reader window's lists show. The view builds them;
// publishing copies them field by field into the window's row models.
#pragma once

#include <cstdint>
#include <string>

#include "velmar_ui/services/keyboard.h"

namespace velmar_reader::view {

// One row of the settings pages.
struct SetRow {
    enum Kind : std::uint8_t { Choice = 0, Switch = 1, Buttons = 2, Layouts = 3, Dictionary = 4, NotAvailable = 5 };
    std::string key, label, value;
    std::uint32_t label_cap_top = 0;
    std::uint32_t row_height = 0, row_top = 0;
    std::uint8_t kind = Choice;
    std::uint32_t rule = 0;  // the rule's y under the row; 0 without one
    bool on = false;
    bool operator==(const SetRow&) const = default;
};

// One contents entry.
struct ListRow {
    std::string title;
    std::uint32_t level = 0;  // 0 to 2
    bool current = false;
    bool operator==(const ListRow&) const = default;
};

// One annotation, or one search result.
struct AnnotRow {
    std::string heading, time, note, text;
    std::uint8_t kind = 0;  // 0 highlight, 1 note, 2 bookmark
    bool operator==(const AnnotRow&) const = default;
};

// One key of the on-screen keyboard as drawn.
struct KeyCap {
    velmar_ui::keyboard::Cap cap;
    bool pressed = false;
    bool operator==(const KeyCap&) const = default;
};

struct MenuRow {
    std::string label;
    bool chosen = false;
    bool operator==(const MenuRow&) const = default;
};

struct FontRow {
    std::string name;
    bool default_face = false;  // the row is "Noto Sans"
    bool shown = false;         // the row is the face in force
    bool operator==(const FontRow&) const = default;
};

// One line of the dictionary or encyclopedia card.
struct SenseRow {
    std::string text;
    std::uint32_t style = 0;
    bool headword = false;
    bool operator==(const SenseRow&) const = default;
};

}  // namespace velmar_reader::view
