// ManageBooksPage: every entry on the card ("manage"), eight a page, each
// with a pencil and a waste bin. Nothing in the session opens it yet.
//
// Its interface only: the page's own drawing comes with the books pages;
// this one draws its ground and its title so far. The page shown is `page`
// held within the pages there are; its first row is eight rows a page in.
import QtQuick
import Velmar.Ui
import Velmar.Session

PageFrame {
    id: manage

    title: manage.card_present ? "Manage books" : "No card"

    property RowList rows: null
    property bool card_present: false
    property string note: ""
    property int page: 0
    property int page_count: 1
    readonly property int shown_page: Math.max(0, Math.min(manage.page, manage.page_count - 1))
    readonly property int first_row: manage.shown_page * 8

    signal row_tapped(int row)
    signal pencil_tapped(int row)
    signal bin_tapped(int row)
}
