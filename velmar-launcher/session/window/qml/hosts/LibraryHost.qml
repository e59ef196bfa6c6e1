// The host of "library": the library page bound to the window, one way
// from the window's library properties; each of its taps reaches the
// window's callback, which the session's books module answers (the page
// decides nothing).
import QtQuick
import Velmar.Session

LibraryPage {
    id: host

    required property WindowModel win

    at_top: host.win.library_at_top
    rows: host.win.library_rows
    page: host.win.library_page
    page_count: host.win.library_page_count
    group_mode: host.win.library_group_mode
    group_choices: host.win.library_group_choices
    group_title: host.win.library_group_title
    grouping_shown: host.win.library_grouping_shown
    shows_covers: host.win.library_shows_covers
    filter_label: host.win.library_filter_label
    sort_label: host.win.library_sort_label
    sort_button_x: host.win.library_sort_button_x
    empty_title: host.win.library_empty_title
    empty_text: host.win.library_empty_text
    collections_hint: host.win.collections_hint
    notice: host.win.library_notice
    menu_key: host.win.library_menu_key
    menu_rows: host.win.library_menu_rows
    menu_pointer_side: host.win.library_menu_pointer_side
    menu_pointer_x: host.win.library_menu_pointer_x
    menu_from_header: host.win.library_menu_from_header
    menu_width: host.win.library_menu_width
    menu_x: host.win.library_menu_x
    menu_y: host.win.library_menu_y

    onBack: host.win.raise.leave_library()
    onGroup_chosen: (index) => host.win.raise.library_group_chosen(index)
    onRow_tapped: (row) => host.win.raise.book_chosen(row)
    onRow_menu: (row) => host.win.raise.library_row_chosen(row)
    onMenu_requested: (key) => host.win.raise.library_menu_toggled(key)
    onOverflow: host.win.raise.open_library_menu()
    onAdd_books: host.win.raise.edit_collection_books()
    onMenu_chosen: (index) => host.win.raise.library_menu_entry_chosen(index)
    onMenu_closed: host.win.raise.library_menu_closed()
    onPaged: (page) => host.win.raise.library_paged(page)
}
