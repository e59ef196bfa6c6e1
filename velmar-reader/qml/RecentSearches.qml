// RecentSearches: the search terms offered for reuse under the query field,
// with "Clear History" under the last one. Which terms, in which order, and
// what a pick or a clearing does are the reader's; the block draws the list
// and reports taps. Rows run on past the panel unpaged; the panel clips them.
import QtQuick
import Velmar.Ui
import Velmar.Reader

Item {
    id: block

    required property WindowModel win

    readonly property real view_width: block.win.surface_width
    readonly property int count: block.win.search_recent.length
    readonly property color ink: Appearance.dark_mode ? "#FFFFFF" : "#000000"
    readonly property color paper: Appearance.dark_mode ? "#000000" : "#FFFFFF"

    x: 0
    y: 0
    width: block.view_width
    height: block.win.surface_height

    Rectangle {
        objectName: "RecentHeader"
        x: 36
        y: 340
        width: block.view_width - 122
        height: 47
        color: block.paper

        Text {
            x: 37
            y: 2.7
            width: block.view_width - 196
            text: "Recent Searches"
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans Bold", 29)
            color: block.ink
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }

    Repeater {
        model: block.win.search_recent
        delegate: Item {
            id: row

            required property int index
            required property string modelData

            objectName: "RecentRow"
            x: 36
            y: 387 + 79 * row.index
            width: block.view_width - 122
            height: 79

            Text {
                x: 42
                y: (79 - implicitHeight) / 2
                width: block.view_width - 242
                text: row.modelData
                textFormat: Text.PlainText
                font: Fonts.font("Noto Sans", 34)
                color: block.ink
                elide: Text.ElideRight
                maximumLineCount: 1
            }

            Rectangle {
                x: 0
                y: 78
                width: row.width
                height: 1
                color: block.ink
            }

            TouchArea {
                x: 0
                y: 0
                width: row.width
                height: 79
                onClicked: block.win.raise.recent_picked(row.index)
            }
        }
    }

    Item {
        objectName: "ClearHistory"
        x: block.view_width - 528
        y: 408 + 79 * block.count
        width: 400
        height: 70

        Text {
            x: 0
            y: 24.5
            width: 400
            text: "Clear History"
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 32)
            color: block.ink
            horizontalAlignment: Text.AlignRight
            elide: Text.ElideRight
            maximumLineCount: 1
        }

        TouchArea {
            x: 0
            y: 0
            width: 400
            height: 70
            onClicked: block.win.raise.history_cleared()
        }
    }
}
