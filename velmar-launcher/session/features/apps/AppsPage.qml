// AppsPage: My Apps ("apps"): the installed apps, five rows a page, under
// the category chips, the Sort button and the overflow opener, with the
// session's popup menu.
//
// The page keeps nothing: everything it shows is an input its slot binds
// to the window (the pager raises paged with the page it turns to and
// changes nothing itself: its owner writes `page`), and every tap leaves
// through a signal the slot raises. In drawing order (a later part
// lies above and takes a touch first):
//
//   AppsCategories      the chips at `category_positions`, y 132
//   AppsHeadRule        (67, 210), 1130 x 1, the label grey
//   AppsSortButton      (67, 206) while a sort label; open while "sort"
//   AppsOverflowDisc    (1124, 233), 72 across, ink, while "over"/"style"
//   AppsOverflowGlyph   (1144, 266): paper on the disc, ink otherwise
//   AppsOverflowOpener  (1084, 211), 180 x 120
//   AppEntry<i>         (0, round(319.5 + 242.5 i)), full width x 242.5
//   AppsEmptyTitle      no rows, a title: (67, 379.5), "Noto Sans" 60
//   AppsEmptyText       no rows, a text: (67, 469.5), 1130 x 120
//   AppsNoticeLine      a notice: (67, 1493), 1130 x 52
//   AppsPager           more than one page, its own layout (5 of 242.5
//                       from 319.5), showing `shown_page`
//   AppsMenuCatcher     a menu open: any tap beside the menu closes it
//   AppsMenu            a menu open
// The repeated and conditional parts reach the page's properties by id
// across their own component's edge, a lookup qmllint does not follow.
// qmllint disable unqualified
import QtQuick
import Velmar.Ui
import Velmar.Session

Rectangle {
    id: apps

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

    readonly property bool header_menu_open: apps.menu_key === "over" || apps.menu_key === "style"
    readonly property int shown_page: Math.max(0, Math.min(apps.page, apps.page_count - 1))
    readonly property int row_count: apps.rows ? apps.rows.count : 0

    signal sort()
    signal overflow()
    signal row_tapped(int row)
    signal row_menu(int row)
    signal category_chosen(int index)
    signal paged(int page)
    signal menu_chosen(int index)
    signal menu_closed()

    objectName: "AppsPage"
    x: 0
    y: 0
    width: WindowSize.width
    height: 1680
    color: Style.ground

    BookListBody {
        objectName: "AppsCategories"
        positions: apps.category_positions
        labels: apps.category_labels
        current: apps.category_index
        onLabel_tapped: (index) => apps.category_chosen(index)
    }
    Rectangle {
        objectName: "AppsHeadRule"
        x: 67; y: 210; width: 1130; height: 1
        color: Style.muted
    }
    Loader {
        active: apps.sort_label !== ""
        x: 67; y: 206
        sourceComponent: DropdownButton {
            objectName: "AppsSortButton"
            label: "Sort"
            value: apps.sort_label
            open: apps.menu_key === "sort"
            onClicked: apps.sort()
        }
    }
    Loader {
        active: apps.header_menu_open
        sourceComponent: Rectangle {
            objectName: "AppsOverflowDisc"
            x: 1124; y: 233; width: 72; height: 72
            radius: 36
            color: Style.ink
        }
    }
    TintedList {
        objectName: "AppsOverflowGlyph"
        x: 1144; y: 266
        tint: apps.header_menu_open ? Style.ground : Style.ink
    }
    TouchArea {
        objectName: "AppsOverflowOpener"
        x: 1084; y: 211; width: 180; height: 120
        onClicked: apps.overflow()
    }
    Repeater {
        model: apps.rows

        Item {
            id: slot

            required property int index
            required property string title
            required property string subtitle
            required property string tag
            required property string note
            required property int glyph

            AppEntry {
                objectName: "AppEntry" + slot.index
                x: 0
                y: Math.floor(319.5 + 242.5 * slot.index + 0.5)
                index: slot.index
                title: slot.title
                subtitle: slot.subtitle
                tag: slot.tag
                note: slot.note
                glyph: slot.glyph
                launching_index: apps.launching_index
                tile_style: apps.tile_style
                onTapped: apps.row_tapped(slot.index)
                onMenu_tapped: apps.row_menu(slot.index)
            }
        }
    }
    Loader {
        active: apps.row_count === 0 && apps.empty_title !== ""
        x: 67; y: 379.5
        sourceComponent: Text {
            objectName: "AppsEmptyTitle"
            width: 1130
            text: apps.empty_title
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 60)
            color: Style.ink
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
    Loader {
        active: apps.row_count === 0 && apps.empty_text !== ""
        x: 67; y: 469.5
        sourceComponent: Text {
            objectName: "AppsEmptyText"
            width: 1130; height: 120
            text: apps.empty_text
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 40)
            color: Style.ink
            wrapMode: Text.WordWrap
        }
    }
    Loader {
        active: apps.notice !== ""
        x: 67; y: 1493
        sourceComponent: Text {
            objectName: "AppsNoticeLine"
            width: 1130; height: 52
            text: apps.notice
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 27)
            color: Style.ink
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
    Loader {
        active: apps.page_count > 1
        sourceComponent: PagingBar {
            objectName: "AppsPager"
            page: apps.shown_page
            page_count: apps.page_count
            onPaged: (page) => apps.paged(page)
        }
    }
    Loader {
        active: apps.menu_key !== ""
        sourceComponent: TouchArea {
            objectName: "AppsMenuCatcher"
            x: 0; y: 0; width: WindowSize.width; height: 1680
            onClicked: apps.menu_closed()
        }
    }
    Loader {
        active: apps.menu_key !== ""
        sourceComponent: MenuBox {
            objectName: "AppsMenu"
            rows: apps.menu_rows
            pointer_side: apps.menu_pointer_side
            pointer_x: apps.menu_pointer_x
            from_header: apps.menu_from_header
            box_width: apps.menu_width
            box_x: apps.menu_x
            box_y: apps.menu_y
            onChosen: (index) => apps.menu_chosen(index)
        }
    }
}
