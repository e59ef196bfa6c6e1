// The generic popup menu's members are written whole when a menu opens.
#include <gtest/gtest.h>

#include "features/apps/applications.h"
#include "modules/popup_menu.h"

namespace {

namespace lib = velmar_launcher::library;
using velmar_launcher::slate_session::MenuView;

TEST(PopupMenu, OpeningWritesEveryMember) {
    MenuView view;
    view.menu_key = "row";
    view.menu_rows = {lib::menu_row("Edit"), lib::menu_row("Remove")};
    view.menu_from_header = false;
    // The apps page's tile-style menu under its header button.
    const auto at = lib::place_header_menu(false, 700, 700 + 90, 380);
    velmar_launcher::slate_session::open_popup_menu(view, "style", velmar_launcher::features::apps::tile_style_rows(1),
                                                    true, at);
    EXPECT_EQ(view.menu_key, "style");
    ASSERT_EQ(view.menu_rows.size(), 4u);
    EXPECT_TRUE(view.menu_rows[1].marked);
    EXPECT_TRUE(view.menu_from_header);
    EXPECT_EQ(view.menu_x, 700);
    EXPECT_EQ(view.menu_y, 327);
    EXPECT_EQ(view.menu_width, 380);
    EXPECT_EQ(view.menu_pointer_side, 1);
    EXPECT_EQ(view.menu_pointer_x, 90);
}

}  // namespace
