#include "modules/popup_menu.h"

namespace velmar_launcher::slate_session {

void open_popup_menu(MenuView& view, std::string key, std::vector<library::MenuRow> rows, bool from_header,
                     const MenuPlacement& placement) {
    view.menu_key = std::move(key);
    view.menu_rows = std::move(rows);
    view.menu_from_header = from_header;
    view.menu_x = placement.x;
    view.menu_y = placement.y;
    view.menu_width = placement.width;
    view.menu_pointer_side = placement.pointer_side;
    view.menu_pointer_x = placement.pointer_offset;
}

}  // namespace velmar_launcher::slate_session
