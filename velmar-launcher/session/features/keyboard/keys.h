// The session window's one on-screen keyboard, which serves every text
// entry: which label its action key carries and whether it has the
// terminal's fifth row follow from what the window shows, and it is built
// again only when that choice changes.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "features/feature.h"
#include "velmar_ui/services/keyboard.h"

namespace velmar_launcher::features::keyboard {

// What the choice is made from: the features' answers (FocusView, in
// features/feature.h).
using features::FocusView;

// One row of keys; `first` is the key number press takes for its first key.
struct KeyRow {
    std::vector<velmar_ui::keyboard::Cap> keys;
    std::size_t first = 0;
    friend bool operator==(const KeyRow&, const KeyRow&) = default;
};

// The keyboard as built: its caps in rows, the action key's label, and
// where its band starts (20 pixels above its first row of keys).
struct KeyLayout {
    std::vector<KeyRow> keyboard_rows;
    std::string keyboard_action_label;
    float keyboard_top = 1040;
};

struct Keys {
    std::string label;        // the action key's label last applied
    bool number_row = false;  // the keyboard last built has the terminal's row
    // The keyboard in a cell shared with the key callback: a rebuild puts
    // the new keyboard into the same cell.
    std::shared_ptr<velmar_ui::keyboard::Keyboard> keyboard;
    std::size_t builds = 0;
};

struct Choice {
    std::string_view label;
    bool number_row = false;
    friend bool operator==(const Choice&, const Choice&) = default;
};
// First match wins: the terminal page, the search entry, the catalogue
// form by its title's start, the sync or cloud folder form, the place
// entry, the Wi-Fi entry; else "Done".
Choice choose(const FocusView& focus);

// The keyboard state with an empty rows model filled for the window's
// state; "Done" before that choice is made.
std::shared_ptr<Keys> wire(const FocusView& focus, KeyLayout& view);
// Called once a loop turn: rebuilds only on a change of the choice.
void focus_scope(Keys& keys, const FocusView& focus, KeyLayout& view);
// A tap on key number `key`: what it typed, the rows redrawn when the
// caps changed.
velmar_ui::keyboard::Typed on_key(Keys& keys, KeyLayout& view, std::size_t key);

// The top of the keyboard's band: the surface's height less its rows of
// keys (four, five with the terminal's) and 40, so that the band meets the
// keys whichever keyboard is shown.
float band_top(const velmar_ui::keyboard::Keyboard& keyboard);

// The keyboard's caps in rows, in key order.
std::vector<KeyRow> key_rows(const velmar_ui::keyboard::Keyboard& keyboard);

}  // namespace velmar_launcher::features::keyboard
