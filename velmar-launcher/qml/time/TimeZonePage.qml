// TimeZonePage: the time-zone list ("time-zone"): areas, then the zones of
// an open area, nine a page; `title` is the open area's name or "Time
// zone".
//
// Its interface only: the page's own drawing comes with the setup and
// network pages; this one draws its ground, title and back control so far.
import QtQuick
import Velmar.Ui
import Velmar.Session

PageFrame {
    property RowList rows: null
    property int page: 0
    property int page_count: 1

    title: "Time zone"

    signal row_chosen(int row)
    signal paged(int page)
}
