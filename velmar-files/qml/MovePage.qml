// MovePage: the full-window page on which the folder a row moves into is
// picked: the header titled "Move to" (its back reports `closed`), the
// row's name, one page of eight folder rows from y 335 and a pager while
// there is more than one page. `folders` holds every folder in order and
// the page's slots show the folders of the page shown, so a page chosen
// on the pager (written into `requested_page`, which the use site links
// with the window's page) shows at once, without a word from the logic. A
// tap on a folder reports its index in the whole list. The page takes
// every tap none of its elements takes, so nothing reaches the listing
// beneath while a move is pending.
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
    // Only the page's eight slots exist, each reading its folder's record
    // from the whole list: a slot for every folder would cost some
    // kilobytes each, a card of many thousand folders a good part of the
    // device's memory. A change of the list reads the records again.
    property int revision: 0
    Connections {
        target: sheet.folders
        function onDataChanged() { ++sheet.revision }
        function onRowsInserted() { ++sheet.revision }
        function onRowsRemoved() { ++sheet.revision }
        function onModelReset() { ++sheet.revision }
    }
    Repeater {
        model: Math.max(0, Math.min(Theme.rows_per_page, (sheet.folders ? sheet.folders.count : 0) - sheet.first_row))
        delegate: MoveFolderSlot {
            required property int index
            folder: sheet.first_row + index
            first_row: sheet.first_row
            record: sheet.revision >= 0 ? sheet.folders.row(sheet.first_row + index) : ({})
            onChosen: function (row) { sheet.chosen(row) }
        }
    }
    Loader {
        active: sheet.pages > 1
        sourceComponent: ListPager {
            rows_per_page: Theme.rows_per_page
            row_height: 136
            list_top: 335
            top_limit: 283
            page: sheet.shown_page
            pages: sheet.pages
            onPage_chosen: function (p) { sheet.requested_page = p }
        }
    }
}
