// GetBooksPage: Get books ("get-books"): the reader's catalogues, then the
// entries of an open catalogue's feed, eight a page, with a row menu on
// the catalogue rows and a Search button while there is something to
// search.
//
// The page keeps nothing: every text and list is an input its slot binds
// to the window, and every tap leaves through a signal the slot raises.
// In drawing order (a later part lies above and takes a touch first):
//
//   EmptyNotice          (0, 0), full width x 336: title, subtitle, the count
//   GetBooksSearch       (67, 320) while a search label: "Search: label"
//   GetBooksRow<i>       ShelfRow (0, 441 + 120 i), full width x 120, right 480
//   GetBooksEmpty        (67, 501), 1130 x 200, no rows and a text
//   GetBooksStatus       (67, 1445), 1130 x 104, a status
//   GetBooksPager        more than one page: 8 rows of 120 from 441
//   GetBooksMenuCatcher  a menu open: the whole page, any tap closes it
//   GetBooksMenu         a menu open
//
// A row's `progress` is the row's note: a catalogue's host (credentials
// never reach it), a feed entry's second detail line. Its taps carry its
// index in `rows`, the page shown.
// The repeated and conditional parts reach the page's properties by id
// across their own component's edge, a lookup qmllint does not follow.
// qmllint disable unqualified
import QtQuick
import Velmar.Ui
import Velmar.Session

Rectangle {
    id: get_books

    property string title: "Get books"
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

    readonly property int row_count: get_books.rows ? get_books.rows.count : 0

    signal back()
    signal row_tapped(int row)
    signal row_menu(int row)
    signal menu_chosen(int index)
    signal menu_closed()
    signal paged(int page)
    signal search()

    objectName: "GetBooksPage"
    x: 0
    y: 0
    width: WindowSize.width
    height: 1680
    color: Style.ground

    EmptyNotice {
        objectName: "GetBooksHeader"
        x: 0; y: 0
        title: get_books.title
        subtitle: get_books.subtitle
        detail: get_books.count_text
        onBack: get_books.back()
    }
    Loader {
        active: get_books.search_label !== ""
        x: 67; y: 320
        sourceComponent: DropdownButton {
            objectName: "GetBooksSearch"
            label: "Search"
            value: get_books.search_label
            open: false
            onClicked: get_books.search()
        }
    }
    Repeater {
        model: get_books.rows

        Item {
            id: entry

            required property int index
            required property string title
            required property string detail
            required property string note
            required property bool has_menu

            ShelfRow {
                objectName: "GetBooksRow" + entry.index
                x: 0
                y: 441 + 120 * entry.index
                width: WindowSize.width
                height: 120
                is_first: entry.index === 0
                has_menu: entry.has_menu
                right_width: 480
                title: entry.title
                subtitle: entry.detail
                progress: entry.note
                onTapped: get_books.row_tapped(entry.index)
                onMenu_tapped: get_books.row_menu(entry.index)
            }
        }
    }
    Loader {
        active: get_books.row_count === 0 && get_books.empty_text !== ""
        x: 67; y: 501
        sourceComponent: Text {
            objectName: "GetBooksEmpty"
            width: 1130; height: 200
            text: get_books.empty_text
            textFormat: Text.PlainText
            font: Fonts.font("Noto Serif", 40)
            color: Style.ink
            wrapMode: Text.WordWrap
        }
    }
    Loader {
        active: get_books.status !== ""
        x: 67; y: 1445
        sourceComponent: Text {
            objectName: "GetBooksStatus"
            width: 1130; height: 104
            text: get_books.status
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 27)
            color: Style.ink
            // A server's sentence, however long its words, stays in its
            // two lines.
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
        }
    }
    // The pager beside eight rows of 120 from 441, kept between 444 and the
    // status line's top.
    Loader {
        active: get_books.page_count > 1
        sourceComponent: PagingBar {
            objectName: "GetBooksPager"
            list_top: 441
            row_height: 120
            rows: 8
            top_limit: 444
            bottom_limit: 1445
            page: get_books.page
            page_count: get_books.page_count
            onPaged: (page) => get_books.paged(page)
        }
    }
    Loader {
        active: get_books.menu_key !== ""
        sourceComponent: TouchArea {
            objectName: "GetBooksMenuCatcher"
            x: 0; y: 0; width: WindowSize.width; height: 1680
            onClicked: get_books.menu_closed()
        }
    }
    Loader {
        active: get_books.menu_key !== ""
        sourceComponent: MenuBox {
            objectName: "GetBooksMenu"
            rows: get_books.menu_rows
            pointer_side: get_books.menu_pointer_side
            pointer_x: get_books.menu_pointer_x
            box_width: get_books.menu_width
            box_x: get_books.menu_x
            box_y: get_books.menu_y
            onChosen: (index) => get_books.menu_chosen(index)
        }
    }
}
