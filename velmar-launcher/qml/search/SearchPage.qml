// SearchPage: "Search" (key "search") over books, apps and settings. Its
// interface: the query (its field's text; the page writes it as the user
// types), the results and the status line under them; `search_submitted`
// and `search_query_edited` from its field, `search_result_chosen` with a
// row.
import QtQuick
import Velmar.Ui
import Velmar.Session

PageFrame {
    title: "Search"

    property string search_query: ""
    property string search_status: ""
    property real search_status_y: 0
    property RowList search_rows: null

    signal search_submitted()
    signal search_query_edited()
    signal search_result_chosen(int row)
}
