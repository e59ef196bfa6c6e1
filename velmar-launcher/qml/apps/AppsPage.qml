// AppsPage: My Apps ("apps"): the installed apps, a page of rows at a
// time, under a row of category chips, a Sort button and an overflow
// opener, with the session's popup menu.
//
// Its interface only: the page's own drawing comes with the books pages;
// this one draws its ground and the rule under its head so far (the page
// has no page header: its head is its chips and buttons).
import QtQuick
import Velmar.Ui
import Velmar.Session

Rectangle {
    x: 0
    y: 0
    width: 1264
    height: 1680
    color: Style.ground


    property RowList rows: null
    property int page: 0
    property int page_count: 1
    property int selected_index: -1
    property string empty_title: ""
    property string empty_text: ""
    property string notice: ""
    property string sort_label: ""
    property var category_positions: []
    property int category_index: 0
    property var category_labels: []
    property int launching_index: -1
    property string tile_style: "ink"
    property string menu_key: ""
    property RowList menu_rows: null
    property real menu_x: 0
    property real menu_y: 0
    property real menu_width: 380
    property int menu_pointer_side: 0
    property real menu_pointer_x: 0
    property bool menu_from_header: false

    signal sort()
    signal overflow()
    signal row_tapped(int row)
    signal row_menu(int row)
    signal category_chosen(int index)
    signal paged(int page)
    signal menu_chosen(int index)
    signal menu_closed()

    // The rule under the page's head.
    Rectangle {
        objectName: "AppsHeadRule"
        x: 67
        y: 210
        width: 1130
        height: 1
        color: Style.muted
    }
}
