// LibraryPage: My Library ("library"): the books on the card as a list or
// as covers, grouped by book, author, series or collection, with its
// grouping choices or an open group's head, the Filter and Sort buttons,
// the overflow opener, the paging bar, the library's menu and its notices.
//
// The page keeps nothing: everything it shows is an input the host binds
// to the window, and every tap leaves through a signal the host forwards to
// the window's callback of the same role. It draws its ground and the rule
// under the header; the rest are twenty regions, each existing only while
// its condition holds, drawn in this order (a later one lies above and
// takes a touch first):
//
//    1 LibraryGroupTabs          no group open
//    2 LibraryGroupHeader        a group open
//      the header rule           (67, 210), 1130 x 1, always
//    4 LibraryFilterButton       at_top, a filter label
//    5 LibrarySortButton         at_top, a sort label
//    6 LibraryOverflowHighlight  the opener offered and the "over" menu open
//    7 LibraryOverflowGlyph      the opener offered: at the top of Books, or
//    8 LibraryOverflowOpener       of Collections while its choices show
//    9 LibraryBookList           at_top, Books as a list
//   10 LibraryCoversView         at_top, Books as covers
//   11 LibraryGroupList          at_top, the groups of a grouping
//   12 LibraryGroupBookList      at_top, the books of an open group
//   13 LibraryCardNotice         not at_top (the card is not there yet)
//   14 LibraryEmptyTitle         at_top, no rows, a title
//   15 LibraryEmptyText          at_top, no rows, a text
//   16 AddBooksTile              at_top, an empty collection open
//   17 LibraryNoticeLine         a notice
//   18 LibraryPager              at_top, more than one page
//   19 LibraryMenuCatcher        a menu open: a tap beside it closes it
//   20 LibraryMenu               a menu open
//
// Rows: five books a page at round(319.5 + 242.5 i), eight covers at
// (75 + 269 (i mod 4), 445 + 575 floor(i / 4)), ten groups at 327 + 120 i;
// a row's taps carry its index on the page. The pager's thumb is drawn for
// the page clamped into 0 ... page_count - 1 (a page past the end would
// put it below its track); `page` itself is left as the window holds it.
//
// `group_list` is true while the groups of a grouping are listed (a
// grouping other than Books, no group open).
// The repeated and conditional parts reach the page's properties by id
// across their own component's edge, a lookup qmllint does not follow.
// qmllint disable unqualified
import QtQuick
import Velmar.Ui
import Velmar.Session

Rectangle {
    id: library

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

    readonly property int row_count: library.rows ? library.rows.count : 0
    readonly property bool overflow_offered: library.at_top && library.group_title === ""
        && (library.group_mode === 0 || (library.grouping_shown && library.group_mode === 3))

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

    objectName: "LibraryPage"
    width: WindowSize.width
    height: 1680
    color: Style.ground

    // A list of books: the list view of Books and the books of an open group.
    component BookRows: Item {
        Repeater {
            model: library.rows

            Item {
                id: entry

                required property int index
                required property string title
                required property string subtitle
                required property string count
                required property string detail
                required property var cover
                required property bool has_cover

                BookListRow {
                    id: book

                    objectName: "BookListRow" + entry.index
                    x: 0
                    y: book.whole(book.row_top)
                    width: WindowSize.width
                    height: 242.5
                    index: entry.index
                    is_first: entry.index === 0
                    title: entry.title
                    subtitle: entry.subtitle
                    progress: entry.count
                    facts: entry.detail
                    cover: entry.cover
                    has_cover: entry.has_cover
                    onTapped: library.row_tapped(entry.index)
                    onMenu_tapped: library.row_menu(entry.index)
                }
            }
        }
    }

    // 1, 2: the grouping choices, or the open group's head.
    Loader {
        active: library.group_title === ""
        sourceComponent: BookListBody {
            objectName: "LibraryGroupTabs"
            labels: library.group_choices
            current: library.group_mode
            positions: Style.stops
            onLabel_tapped: (index) => library.group_chosen(index)
        }
    }
    Loader {
        active: library.group_title !== ""
        sourceComponent: LibraryGroupHeader {
            objectName: "LibraryGroupHeader"
            title: library.group_title
            onBack: library.back()
        }
    }
    Rectangle {
        objectName: "LibraryHeaderRule"
        x: 67; y: 210; width: 1130; height: 1
        color: Style.muted
    }

    // 4, 5: Filter and Sort; the window measures their widths with the
    // same face to place their menus.
    Loader {
        active: library.at_top && library.filter_label !== ""
        x: 67; y: 206
        sourceComponent: DropdownButton {
            objectName: "LibraryFilterButton"
            label: "Filter"
            value: library.filter_label
            open: library.menu_key === "filter"
            onClicked: library.menu_requested("filter")
        }
    }
    Loader {
        active: library.at_top && library.sort_label !== ""
        x: library.sort_button_x; y: 206
        sourceComponent: DropdownButton {
            objectName: "LibrarySortButton"
            label: "Sort"
            value: library.sort_label
            open: library.menu_key === "sort"
            onClicked: library.menu_requested("sort")
        }
    }

    // 6 to 8: the overflow opener; the dots stand on an ink disc while its
    // menu is open.
    Loader {
        active: library.overflow_offered && library.menu_key === "over"
        sourceComponent: Rectangle {
            objectName: "LibraryOverflowHighlight"
            x: 1124; y: 233; width: 72; height: 72
            radius: 36
            color: Style.ink
        }
    }
    Loader {
        active: library.overflow_offered
        sourceComponent: TintedList {
            objectName: "LibraryOverflowGlyph"
            x: 1144; y: 266
            tint: library.menu_key === "over" ? Style.ground : Style.ink
        }
    }
    Loader {
        active: library.overflow_offered
        sourceComponent: TouchArea {
            objectName: "LibraryOverflowOpener"
            x: 1084; y: 211; width: 180; height: 120
            onClicked: library.overflow()
        }
    }

    // 9 to 12: the lists.
    Loader {
        active: library.at_top && !library.shows_covers && library.group_mode === 0
        sourceComponent: BookRows { objectName: "LibraryBookList" }
    }
    Loader {
        active: library.at_top && library.shows_covers && library.group_mode === 0
        sourceComponent: Item {
            objectName: "LibraryCoversView"

            Repeater {
                model: library.rows

                Item {
                    id: cell

                    required property int index
                    required property var cover
                    required property bool has_cover
                    required property real cover_width
                    required property string count

                    BookCoverCell {
                        objectName: "BookCoverCell" + cell.index
                        x: 75 + 269 * (cell.index % 4)
                        y: 445 + 575 * Math.floor(cell.index / 4)
                        cover: cell.cover
                        has_cover: cell.has_cover
                        cover_width: cell.cover_width
                        progress: cell.count
                        onTapped: library.row_tapped(cell.index)
                        onMenu_tapped: library.row_menu(cell.index)
                    }
                }
            }
        }
    }
    Loader {
        active: library.at_top && library.group_mode !== 0 && library.group_title === ""
        sourceComponent: Item {
            objectName: "LibraryGroupList"

            Repeater {
                model: library.rows

                Item {
                    id: group

                    required property int index
                    required property string title
                    required property string subtitle
                    required property string count

                    ShelfRow {
                        objectName: "ShelfRow" + group.index
                        x: 0
                        y: 327 + 120 * group.index
                        width: WindowSize.width
                        height: 120
                        is_first: group.index === 0
                        has_menu: library.group_mode === 3
                        title: group.title
                        subtitle: group.subtitle
                        progress: group.count
                        onTapped: library.row_tapped(group.index)
                        onMenu_tapped: library.row_menu(group.index)
                    }
                }
            }
        }
    }
    Loader {
        active: library.at_top && library.group_mode !== 0 && library.group_title !== ""
        sourceComponent: BookRows { objectName: "LibraryGroupBookList" }
    }

    // 13: before the library is set up.
    Loader {
        active: !library.at_top
        sourceComponent: Text {
            objectName: "LibraryCardNotice"
            x: 67; y: 399.5; width: 1130; height: 200
            text: "The card is not there yet. Books live on the card, and this comes back on its own the moment it does."
            textFormat: Text.PlainText
            font: Fonts.font("Noto Serif", 40)
            color: Style.ink
            wrapMode: Text.WordWrap
        }
    }

    // 14 to 17: the empty state, the Add books tile, the notice line.
    Loader {
        active: library.at_top && library.row_count === 0 && library.empty_title !== ""
        sourceComponent: Text {
            objectName: "LibraryEmptyTitle"
            x: 67; y: 379.5; width: 1130
            text: library.empty_title
            textFormat: Text.PlainText
            font: Fonts.font("Noto Serif", 60)
            color: Style.ink
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
    Loader {
        active: library.at_top && library.row_count === 0 && library.empty_text !== ""
        sourceComponent: Text {
            objectName: "LibraryEmptyText"
            x: 67; y: 469.5; width: 1130; height: 120
            text: library.empty_text
            textFormat: Text.PlainText
            font: Fonts.font("Noto Serif", 40)
            color: Style.ink
            wrapMode: Text.WordWrap
        }
    }
    Loader {
        active: library.at_top && library.collections_hint
        sourceComponent: Rectangle {
            objectName: "AddBooksTile"
            x: 482; y: 619.5; width: 300; height: 120
            color: Theme.dark_mode ? "#1E1E1E" : "#E1E1E1"

            Text {
                objectName: "AddBooksLabel"
                width: 300; height: 120
                text: "Add books"
                textFormat: Text.PlainText
                font: Fonts.font("Noto Serif Italic", 36)
                color: Style.ink
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            TouchArea {
                objectName: "AddBooksTap"
                width: 300; height: 120
                onClicked: library.add_books()
            }
        }
    }
    Loader {
        active: library.notice !== ""
        sourceComponent: Text {
            objectName: "LibraryNoticeLine"
            x: 67; y: 1493; width: 1130; height: 52
            text: library.notice
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 27)
            color: Style.ink
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }

    // 18: the pager, over ten group rows of 120 from 327 while the groups
    // are listed, five book rows of 242.5 from 319.5 otherwise.
    Loader {
        active: library.at_top && library.page_count > 1
        sourceComponent: PagingBar {
            objectName: "LibraryPager"
            list_top: library.group_list ? 327 : 319.5
            rows: library.group_list ? 10 : 5
            row_height: library.group_list ? 120 : 242.5
            page: Math.max(0, Math.min(library.page, library.page_count - 1))
            page_count: library.page_count
            onPaged: (page) => library.paged(page)
        }
    }

    // 19, 20: while a menu is open it alone takes taps; any tap beside it
    // closes it.
    Loader {
        active: library.menu_key !== ""
        sourceComponent: TouchArea {
            objectName: "LibraryMenuCatcher"
            x: 0; y: 0; width: WindowSize.width; height: 1680
            onClicked: library.menu_closed()
        }
    }
    Loader {
        active: library.menu_key !== ""
        sourceComponent: MenuBox {
            objectName: "LibraryMenu"
            rows: library.menu_rows
            pointer_side: library.menu_pointer_side
            pointer_x: library.menu_pointer_x
            from_header: library.menu_from_header
            box_width: library.menu_width
            box_x: library.menu_x
            box_y: library.menu_y
            onChosen: (index) => library.menu_chosen(index)
        }
    }
}
