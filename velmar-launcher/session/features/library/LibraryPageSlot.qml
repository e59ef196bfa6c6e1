// LibraryPageSlot: the root's slot 3 of 67 (InnerMainWindow places it),
// "LibraryPage", with its condition and its page's bindings to the window.
import QtQuick
import Velmar.Session

RootSlot {
    id: slot

    required property WindowModel win
    required property real library_filter_button_width
    required property real library_sort_button_width
    required property real library_sort_button_x

    name: "LibraryPage"
    active: slot.win.current_page === Pages.library
    // The page shows the feature's rows; each tap raises its intent (the
    // page decides nothing).
    // qmllint disable unqualified
    sourceComponent: Component {
        LibraryPage {
            at_top: slot.win.library_at_top
            rows: slot.win.library_rows
            page: slot.win.library_page
            page_count: slot.win.library_page_count
            group_mode: slot.win.library_group_mode
            group_choices: slot.win.library_group_choices
            group_title: slot.win.library_group_title
            grouping_shown: slot.win.library_grouping_shown
            shows_covers: slot.win.library_shows_covers
            filter_label: slot.win.library_filter_label
            sort_label: slot.win.library_sort_label
            sort_button_x: slot.library_sort_button_x
            empty_title: slot.win.library_empty_title
            empty_text: slot.win.library_empty_text
            collections_hint: slot.win.collections_hint
            notice: slot.win.library_notice
            menu_key: slot.win.library_menu_key
            menu_rows: slot.win.library_menu_rows
            menu_pointer_side: slot.win.library_menu_pointer_side
            menu_pointer_x: slot.win.library_menu_pointer_x
            menu_from_header: slot.win.library_menu_from_header
            menu_width: slot.win.library_menu_width
            menu_x: slot.win.library_menu_x
            menu_y: slot.win.library_menu_y

            onBack: slot.win.raise.leave_library()
            onGroup_chosen: (index) => slot.win.raise.library_group_chosen(index)
            onRow_tapped: (row) => slot.win.raise.book_chosen(row)
            onRow_menu: (row) => slot.win.raise.library_row_chosen(row)
            onMenu_requested: (key) => slot.win.raise.library_menu_toggled(
                key, key === "sort" ? slot.library_sort_button_x : 67,
                key === "sort" ? slot.library_sort_button_width : slot.library_filter_button_width)
            onOverflow: slot.win.raise.open_library_menu()
            onAdd_books: slot.win.raise.edit_collection_books()
            onMenu_chosen: (index) => slot.win.raise.library_menu_entry_chosen(index)
            onMenu_closed: slot.win.raise.library_menu_closed()
            onPaged: (page) => slot.win.raise.library_paged(page)
        }
    }
    // qmllint enable unqualified
}
