// GetBooksPageSlot: the root's slot 4 of 67 (InnerMainWindow places it),
// "GetBooksPage", with its condition and its page's bindings to the window.
import QtQuick
import Velmar.Session

RootSlot {
    id: slot

    required property WindowModel win

    name: "GetBooksPage"
    active: slot.win.current_page === Pages.get_books
    // Its taps raise the feature's intents; a row, a page and a menu
    // entry carry their index.
    // qmllint disable unqualified
    sourceComponent: Component {
        GetBooksPage {
            title: slot.win.get_books_title
            subtitle: slot.win.get_books_subtitle
            count_text: slot.win.get_books_note
            empty_text: slot.win.get_books_empty_text
            status: slot.win.get_books_status
            search_label: slot.win.get_books_action_label
            rows: slot.win.get_books_rows
            page: slot.win.get_books_page
            page_count: slot.win.get_books_page_count
            menu_key: slot.win.get_books_menu_key
            menu_rows: slot.win.get_books_menu_rows
            menu_x: slot.win.get_books_menu_x
            menu_y: slot.win.get_books_menu_y
            menu_width: slot.win.get_books_menu_width
            menu_pointer_side: slot.win.get_books_menu_pointer_side
            menu_pointer_x: slot.win.get_books_menu_pointer_x
            onBack: slot.win.raise.get_books_back()
            onRow_tapped: (row) => slot.win.raise.get_books_row_chosen(row)
            onMenu_closed: slot.win.raise.catalogue_selection_cleared()
            onRow_menu: (row) => slot.win.raise.catalogue_row_selected(row)
            onPaged: (page) => slot.win.raise.get_books_paged(page)
            onMenu_chosen: (index) => slot.win.raise.catalogue_menu_chosen(index)
            onSearch: slot.win.raise.open_catalogue_search()
        }
    }
    // qmllint enable unqualified
}
