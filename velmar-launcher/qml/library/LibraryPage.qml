// LibraryPage: My Library ("library"): the books on the card as a list or
// covers, grouped by book, author, series or collection, with its grouping
// choices, Filter and Sort buttons, paging bar, menu and notices.
//
// Its interface only: the page's own drawing comes with the library's
// screens; this one draws its ground and the rule under its head so far
// (the page has no page header: its head is its grouping and buttons). `group_list` is
// the page's one value of its own: the groups (authors, series,
// collections) are listed rather than books, a grouping other than Books
// with no group open.
import QtQuick
import Velmar.Ui
import Velmar.Session

Rectangle {
    id: library

    x: 0
    y: 0
    width: 1264
    height: 1680
    color: Style.ground


    property bool at_top: false
    property RowList rows: null
    property int page: 0
    property int page_count: 1
    property int group_mode: 0
    property var group_choices: []
    property string group_title: ""
    property bool grouping_shown: false
    property bool shows_covers: false
    property string filter_label: ""
    property string sort_label: ""
    property real sort_button_x: 67
    property string empty_title: ""
    property string empty_text: ""
    property bool collections_hint: false
    property string notice: ""
    property string menu_key: ""
    property RowList menu_rows: null
    property int menu_pointer_side: 0
    property real menu_pointer_x: 0
    property bool menu_from_header: false
    property real menu_width: 380
    property real menu_x: 0
    property real menu_y: 0
    readonly property bool group_list: library.group_mode !== 0 && library.group_title === ""

    // The head of an open group, back to the groups.
    signal back()
    signal group_chosen(int index)
    signal row_tapped(int row)
    signal row_menu(int row)
    signal menu_requested(string key)
    signal overflow()
    signal add_books()
    signal menu_chosen(int index)
    signal menu_closed()
    signal paged(int page)

    // The rule under the page's head.
    Rectangle {
        objectName: "LibraryHeadRule"
        x: 67
        y: 210
        width: 1130
        height: 1
        color: Style.muted
    }
}
