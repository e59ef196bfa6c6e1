// MoreMenu: the bars' small drop-down of further actions, a bordered box
// under a notch near the window's top right corner, one row per entry of
// `more_rows`. A tap on a row picks it, a tap outside dismisses; the reader
// closes the menu. Rows sit in three fixed places: every row from the third
// on takes the third place, so the last of them lies on top and takes the
// tap.
import QtQuick
import Velmar.Ui
import Velmar.Reader

Item {
    id: menu

    required property WindowModel win

    readonly property color ink: Appearance.dark_mode ? "#FFFFFF" : "#000000"
    readonly property color paper: Appearance.dark_mode ? "#000000" : "#FFFFFF"

    signal dismiss()
    onDismiss: menu.win.raise.panel_dismissed()

    x: 0
    y: 0
    width: menu.win.surface_width
    height: menu.win.surface_height

    TouchArea {
        objectName: "MoreCatcher"
        x: 0
        y: 0
        width: menu.width
        height: menu.height
        onClicked: menu.dismiss()
    }

    Rectangle {
        id: box
        objectName: "MoreBox"
        x: menu.win.more_x
        y: 162
        width: 396
        height: 290
        color: menu.paper
        border.width: 3
        border.color: menu.ink
        clip: true

        TouchArea {
            x: 0
            y: 0
            width: 396
            height: 290
        }

        Repeater {
            model: menu.win.more_rows
            delegate: Item {
                id: row

                required property int index
                required property string label

                readonly property real row_height: row.index === 1 ? 91 : 96

                objectName: "MoreRow"
                x: 3
                y: row.index === 0 ? 3 : row.index === 1 ? 100 : 191
                width: 390
                height: row.row_height

                Text {
                    x: 43
                    y: (row.row_height - implicitHeight) / 2
                    width: 327
                    text: row.label
                    textFormat: Text.PlainText
                    font: Fonts.font("Noto Sans", 34)
                    color: menu.ink
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }

                TouchArea {
                    x: 0
                    y: 0
                    width: 390
                    height: row.row_height
                    onClicked: menu.win.raise.more_picked(row.index)
                }
            }
        }

        Rectangle {
            x: 3
            y: 99
            width: 390
            height: 1
            color: menu.ink
        }
        Rectangle {
            x: 3
            y: 190
            width: 390
            height: 1
            color: menu.ink
        }
    }

    PathGlyph {
        objectName: "MoreNotchFill"
        x: menu.win.surface_width - 77
        y: 157
        width: 24
        height: 8
        view_width: 24
        view_height: 8
        fit: PathGlyph.Whole
        stroke_width: 0
        fill_color: menu.paper
        path: "M 0,8 L 12,0.5 L 24,8 Z"
    }
    PathGlyph {
        objectName: "MoreNotch"
        x: menu.win.surface_width - 77
        y: 157
        width: 24
        height: 8
        view_width: 24
        view_height: 8
        fit: PathGlyph.Whole
        stroke_width: 3
        stroke_color: menu.ink
        path: "M 1.5,8 L 12,1 L 22.5,8"
    }
}
