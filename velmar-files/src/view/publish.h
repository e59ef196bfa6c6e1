// What the window shows of the browser state, worked out without the
// window: the rows of the folder (every page), the open menu's items and
// its place beside its row or under the more button, the header's titles.
// Every text comes from the state read earlier; nothing here walks the card.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/browser.h"
#include "velmar_ui/services/apps.h"
#include "velmar_ui/services/keyboard.h"

namespace velmar_files {

struct FileRowView {
    std::string detail;
    std::string name;
    bool can_open = false;
    bool is_folder = false;
    bool operator==(const FileRowView&) const = default;
};

struct MenuItemView {
    std::string hint;
    std::string label;
    bool ticked = false;  // no menu of this app shows checks
    bool operator==(const MenuItemView&) const = default;
};

struct MoveFolderView {
    std::string label;
    bool here = false;
    bool operator==(const MoveFolderView&) const = default;
};

// A key as the window's key list carries it: the shared key row.
using KeyCapView = velmar_ui::keyboard::KeyRow;

// Where an open menu stands and where its pointer opens the frame.
struct MenuPlace {
    float x = 0;
    float y = 0;
    float width = 380;
    int arrow_edge = 0;  // 3: the right edge (a row's menu), 1: the top (the more menu)
    float arrow_offset = 0;
    bool operator==(const MenuPlace&) const = default;
};

// One row per entry of the page shown, in display order; a file shows the
// book glyph when an installed app opens its extension. Only the page is
// made: the window's rows cost what the glass shows, whatever the folder.
std::vector<FileRowView> file_rows(const Browser& b, const std::vector<velmar_ui::apps::App>& apps);
// "row", "over" or empty.
std::string menu_name(const Browser& b);
std::vector<MenuItemView> menu_items(const Browser& b);
// Only meaningful while a menu is open.
MenuPlace menu_place(const Browser& b);
// The folder's location text; the parent's, or empty at the root.
std::string path_title(const Browser& b);
std::string parent_title(const Browser& b);
// The keyboard's keys; `flash` is the key just tapped (none after a
// change of layer, a new keyboard or a wake).
std::vector<KeyCapView> key_caps(const velmar_ui::keyboard::Keyboard& k, std::optional<std::size_t> flash);
// The keyboard's top edge: the surface's height less its rows and 40.
float keyboard_top(const velmar_ui::keyboard::Keyboard& k);

// Every folder the Move sheet offers, in order (none while it is not
// open); the window shows a page of them.
std::vector<MoveFolderView> move_folders(const Browser& b);

// Where the caret goes in a name: the byte position of the last "." when
// it is not the first character, else the name's length ("book.epub" 4,
// ".profile" 8).
int stem_end(std::string_view name);

// "confirm", "move", "details", "name" or empty.
std::string sheet_name(const Browser& b);

}  // namespace velmar_files
