// WifiEditPager: the known-networks list's paging bar, placed at the page's
// origin, made only while the list needs more than one page. The bar shows
// the page's `shown_page` (its `page` held within the pages) and a pick
// writes the page's `page`, which its owner carries to the window; the bar
// keeps no page of its own, so a page set by the session moves it too.
// The list: ten rows of 104 from y 344, between the header (264) and the
// Delete button (1417).
// The conditional parts reach the page's members by id across their own
// component's edge, a lookup qmllint does not follow.
// qmllint disable unqualified
import QtQuick
import Velmar.Session

Item {
    id: holder

    property int page: 0
    property int page_count: 1
    property int shown_page: 0

    x: 0
    y: 0

    Loader {
        active: holder.page_count > 1
        sourceComponent: PagingBar {
            objectName: "WifiEditBar"
            list_top: 344
            row_height: 104
            rows: 10
            top_limit: 264
            bottom_limit: 1417
            page: holder.shown_page
            page_count: holder.page_count
            onPaged: (n) => holder.page = n
        }
    }
}
