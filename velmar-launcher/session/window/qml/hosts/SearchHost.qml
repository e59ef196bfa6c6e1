// The host of "search": SearchPage bound to the window. The query is tied
// both ways: what the user types reaches `search_query`, and a query the
// session writes shows in the field. Back opens the page the search was
// opened from.
import QtQuick
import Velmar.Session

SearchPage {
    id: host

    required property WindowModel win

    // The window's query shows in the page, also after the page wrote its
    // own (a Binding, unlike a property binding, outlives that write).
    Binding {
        target: host
        property: "search_query"
        value: host.win.search_query
    }
    onSearch_queryChanged: {
        if (host.win.search_query !== host.search_query) host.win.search_query = host.search_query;
    }
    search_status: host.win.search_status
    search_status_y: host.win.search_status_y
    search_rows: host.win.search_rows

    onBack: host.win.fn_open_page(host.win.search_return_page)
    onSearch_submitted: host.win.raise.search_submitted()
    onSearch_query_edited: host.win.raise.search_query_edited()
    onSearch_result_chosen: (row) => host.win.raise.search_result_chosen(row)
}
