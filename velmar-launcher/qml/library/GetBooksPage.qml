// GetBooksPage: Get books ("get-books"): the reader's catalogues, then the
// entries of an open catalogue's feed, eight a page, with a row menu and a
// Search button.
//
// Its interface only: the page's own drawing comes with the books pages;
// this one draws its ground and its title so far.
import QtQuick
import Velmar.Ui
import Velmar.Session

PageFrame {
    title: "Get books"

    property string subtitle: ""
    property string count_text: ""
    property string empty_text: ""
    property string status: ""
    property string search_label: ""
    property RowList rows: null
    property int page: 0
    property int page_count: 1
    property string menu_key: ""
    property RowList menu_rows: null
    property real menu_x: 0
    property real menu_y: 0
    property real menu_width: 380
    property int menu_pointer_side: 0
    property real menu_pointer_x: 0

    signal row_tapped(int row)
    signal row_menu(int row)
    signal menu_chosen(int index)
    signal menu_closed()
    signal paged(int page)
    signal search()
}
