// AppsPageSlot: the root's slot 2 of 67 (InnerMainWindow places it),
// "AppsPage", with its condition and its page's bindings to the window.
import QtQuick
import Velmar.Session

RootSlot {
    id: slot

    required property WindowModel win

    name: "AppsPage"
    active: slot.win.current_page === Pages.apps
    // The page's index is the window's; the pager reports the page it
    // turns to. The category chips stand where the window measured them.
    // qmllint disable unqualified
    sourceComponent: Component {
        AppsPage {
            rows: slot.win.app_rows
            page: slot.win.apps_page
            page_count: slot.win.apps_page_count
            selected_index: slot.win.apps_selected_index
            empty_title: slot.win.apps_empty_title
            empty_text: slot.win.apps_empty_text
            notice: slot.win.home_notice
            sort_label: slot.win.apps_sort_label
            category_positions: slot.win.apps_tab_edges
            category_index: slot.win.apps_category_index
            category_labels: slot.win.apps_category_choices
            launching_index: slot.win.launching_app_index
            tile_style: slot.win.app_tile_style
            menu_key: slot.win.menu_key
            menu_rows: slot.win.menu_rows
            menu_x: slot.win.menu_x
            menu_y: slot.win.menu_y
            menu_width: slot.win.menu_width
            menu_pointer_side: slot.win.menu_pointer_side
            menu_pointer_x: slot.win.menu_pointer_x
            menu_from_header: slot.win.menu_from_header
            onSort: slot.win.raise.open_apps_sort_menu()
            onMenu_chosen: (index) => slot.win.raise.menu_entry_chosen(index)
            onMenu_closed: slot.win.raise.close_menu()
            onOverflow: slot.win.raise.open_apps_menu()
            onRow_tapped: (row) => slot.win.raise.app_chosen(row)
            onRow_menu: (row) => slot.win.raise.open_app_tile_menu(row)
            onPaged: (page) => slot.win.raise.apps_paged(page)
            onCategory_chosen: (index) => slot.win.raise.apps_category_chosen(index)
        }
    }
    // qmllint enable unqualified
}
