// SearchResultRow: one match of the search page shown, placed by its index
// (no layout: the list always starts at the same place and nothing scrolls),
// with the chapter heading only where the reader gives one.
import QtQuick
import Velmar.Ui
import Velmar.Reader

Item {
    id: result

    required property WindowModel win
    // Position in the page's list, 0 for the top row.
    property int row: 0
    property string heading: ""
    property string match: ""

    readonly property real view_width: result.win.surface_width
    readonly property color ink: Appearance.dark_mode ? "#FFFFFF" : "#000000"

    x: 36
    y: 340 + 100 * result.row
    width: result.view_width - 222
    height: 100

    Text {
        objectName: "ResultChapter"
        visible: result.heading !== ""
        x: 42
        y: 10
        width: result.view_width - 306
        text: result.heading
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 29)
        color: result.ink
        elide: Text.ElideRight
        maximumLineCount: 1
    }

    Text {
        objectName: "ResultText"
        x: 42
        y: 50
        width: result.view_width - 306
        text: result.match
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 30)
        color: result.ink
        elide: Text.ElideRight
        maximumLineCount: 1
    }

    Rectangle {
        x: 0
        y: 99
        width: result.width
        height: 1
        color: "#AAAAAA"
    }

    TouchArea {
        x: 0
        y: 0
        width: result.width
        height: 100
        onClicked: result.win.raise.result_picked(result.row)
    }
}
