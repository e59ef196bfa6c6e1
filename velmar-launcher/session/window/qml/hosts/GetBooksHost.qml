// The host of "get-books": the Get books page bound to the window; its taps
// reach the window's callbacks, which the catalogues module answers.
import QtQuick
import Velmar.Session

GetBooksPage {
    id: host

    required property WindowModel win

    title: host.win.get_books_title
    subtitle: host.win.get_books_text_1
    count_text: host.win.get_books_text_2
    empty_text: host.win.get_books_empty_text
    status: host.win.get_books_status
    search_label: host.win.get_books_catalogue_name
    rows: host.win.get_books_rows
    page: host.win.get_books_page_number
    page_count: host.win.get_books_page_count
    menu_key: host.win.get_books_menu_key
    menu_rows: host.win.get_books_menu_rows
    menu_x: host.win.get_books_menu_x
    menu_y: host.win.get_books_menu_y
    menu_width: host.win.get_books_menu_width
    menu_pointer_side: host.win.get_books_menu_pointer_side
    menu_pointer_x: host.win.get_books_menu_pointer_offset

    onBack: host.win.raise.get_books_back()
    onRow_tapped: (row) => host.win.raise.get_books_row_chosen(row)
    onMenu_closed: host.win.raise.catalogue_selection_cleared()
    onRow_menu: (row) => host.win.raise.catalogue_row_selected(row)
    onPaged: (page) => host.win.raise.get_books_paged(page)
    onMenu_chosen: (index) => host.win.raise.catalogue_menu_chosen(index)
    onSearch: host.win.raise.open_catalogue_search()
}
