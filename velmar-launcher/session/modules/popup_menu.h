// The generic popup menu of the session's pages (the apps page's tile-style
// and overflow menus, the Get books row menu): its members of the main
// window, written whole whenever a menu opens.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "velmar_launcher/menu_placement.h"

namespace velmar_launcher::slate_session {

struct MenuView {
    std::string menu_key;  // empty: no menu open
    std::vector<library::MenuRow> menu_rows;
    float menu_x = 0;
    float menu_y = 0;
    float menu_width = 380;
    float menu_pointer_x = 0;
    std::int32_t menu_pointer_side = 0;
    bool menu_from_header = false;
};

void open_popup_menu(MenuView& view, std::string key, std::vector<library::MenuRow> rows, bool from_header,
                     const MenuPlacement& placement);

}  // namespace velmar_launcher::slate_session
