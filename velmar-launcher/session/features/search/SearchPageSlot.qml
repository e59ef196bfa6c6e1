// SearchPageSlot: the root's slot 22 of 67 (InnerMainWindow places it),
// "SearchPage", with its condition and its page's bindings to the window.
import QtQuick
import Velmar.Session

RootSlot {
    id: slot

    required property WindowModel win

    name: "SearchPage"
    active: slot.win.current_page === Pages.search
    // Back opens the page the search was opened from.
    // qmllint disable unqualified
    sourceComponent: Component {
        SearchPage {
            search_query: slot.win.search_query
            search_status: slot.win.search_status
            search_status_y: slot.win.search_status_y
            search_rows: slot.win.search_rows
            onBack: slot.win.fn_open_page(slot.win.search_return_page)
            onSearch_submitted: (query) => slot.win.raise.search_submitted(query)
            onSearch_query_edited: (query) => slot.win.raise.search_query_edited(query)
            onSearch_result_chosen: (row) => slot.win.raise.search_result_chosen(row)
        }
    }
    // qmllint enable unqualified
}
