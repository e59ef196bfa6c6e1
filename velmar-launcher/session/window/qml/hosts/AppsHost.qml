// The host of "apps": My Apps bound to the window. Its page index is the
// window's both ways; its category chips stand where the window measured
// them (`apps_tab_positions`); its taps reach the applications module
// through the window's callbacks.
import QtQuick
import Velmar.Session

AppsPage {
    id: host

    required property WindowModel win

    rows: host.win.apps_rows
    page_count: host.win.apps_page_count
    selected_index: host.win.apps_selected_index
    empty_title: host.win.apps_empty_title
    empty_text: host.win.apps_empty_hint
    notice: host.win.home_notice
    sort_label: host.win.apps_sort_label
    category_positions: host.win.apps_tab_positions
    category_index: host.win.apps_category_index
    category_labels: host.win.apps_tab_labels
    launching_index: host.win.launching_app_index
    tile_style: host.win.app_tile_style
    menu_key: host.win.menu_key
    menu_rows: host.win.menu_rows
    menu_x: host.win.menu_x
    menu_y: host.win.menu_y
    menu_width: host.win.menu_width
    menu_pointer_side: host.win.menu_pointer_side
    menu_pointer_x: host.win.menu_pointer_x
    menu_from_header: host.win.menu_from_header
    Binding {
        target: host
        property: "page"
        value: host.win.apps_page
    }
    onPageChanged: if (host.win.apps_page !== host.page) host.win.apps_page = host.page

    onSort: host.win.raise.open_apps_sort_menu()
    onMenu_chosen: (index) => host.win.raise.menu_entry_chosen(index)
    onMenu_closed: host.win.raise.close_menu()
    onOverflow: host.win.raise.open_apps_menu()
    onRow_tapped: (row) => host.win.raise.app_chosen(row)
    onRow_menu: (row) => host.win.raise.open_app_tile_menu(row)
    onPaged: (page) => host.win.raise.apps_paged(page)
    onCategory_chosen: (index) => host.win.raise.apps_category_chosen(index)
}
