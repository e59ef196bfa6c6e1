// MovePage: the full-window page on which the folder a row moves into is
// picked: the header titled "Move to" (its back reports `closed`), the
// row's name, the page's folder rows from y 335 and a pager while there is
// more than one page. `folders` holds the folders of the page shown only;
// a tap on one reports its index in the whole list, and the pager asks for
// a page (`page_wanted`), which the logic answers with that page's
// folders. The page takes every tap none of its elements takes, so nothing
// reaches the listing beneath while a move is pending.
import QtQuick
import Velmar.Ui

Rectangle {
    id: sheet

    property var folders
    property string name: ""
    property int requested_page: 0
    property int pages: 1
    readonly property int shown_page: Math.max(0, Math.min(pages - 1, requested_page))
    readonly property int first_row: Math.trunc(shown_page * Theme.rows_per_page)
    signal closed()
    signal chosen(int row)
    signal page_wanted(int page)

    width: Look.window_width
    height: 1680
    color: Look.paper

    TouchArea {
        objectName: "MoveBlocker"
        x: 0; y: 0; width: Look.window_width; height: 1680
    }
    HeaderBar {
        x: 0; y: 0; width: Look.window_width
        back_text: "Files"
        title: "Move to"
        onBack_pressed: sheet.closed()
    }
    Text {
        objectName: "MoveName"
        x: 64; y: 243; width: 1136; height: 56
        text: sheet.name
        textFormat: Text.PlainText
        font: Fonts.font("Noto Serif", 42)
        color: Look.ink
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    Repeater {
        model: sheet.folders
        delegate: MoveFolderSlot {
            first_row: sheet.first_row
            onChosen: function (row) { sheet.chosen(row) }
        }
    }
    Loader {
        active: sheet.pages > 1
        sourceComponent: ListPager {
            rows_per_page: 8
            row_height: 136
            list_top: 335
            top_limit: 283
            page: sheet.shown_page
            pages: sheet.pages
            onPage_chosen: function (p) { sheet.page_wanted(p) }
        }
    }
}
