// AnnotMenuPanel: the drop-down list under the annotation list's header
// buttons, one 82-high row per entry with a tick before the current choice.
// A tapped row raises `picked` with its index (also the ticked one); a tap
// on the border is taken and does nothing. The user sets the width and a
// height of 82 per row plus 4.
import QtQuick
import Velmar.Ui
import Velmar.Reader

Rectangle {
    id: panel

    property real anchor_x: 0
    property var rows: null

    signal picked(int index)

    readonly property color ink: Appearance.dark_mode ? "#FFFFFF" : "#000000"

    color: Appearance.dark_mode ? "#000000" : "#FFFFFF"
    border.width: 2
    border.color: panel.ink
    clip: true

    TouchArea {
        objectName: "AnnotMenuPanelArea"
        x: 0
        y: 0
        width: panel.width
        height: panel.height
    }
    Repeater {
        model: panel.rows
        delegate: Item {
            id: row
            required property int index
            required property string label
            required property bool selected
            objectName: "AnnotMenuPanelRow"
            x: 2
            y: 2 + 82 * index
            width: panel.width - 4
            height: 82

            Loader {
                active: row.selected
                sourceComponent: PathGlyph {
                    objectName: "AnnotMenuTick"
                    x: 26
                    y: 32
                    width: 22
                    height: 18
                    view_width: 22
                    view_height: 18
                    fit: PathGlyph.Whole
                    stroke_width: 2.4
                    stroke_color: panel.ink
                    path: "M 1.5 9 L 8 15.5 L 20.5 2"
                }
            }
            Text {
                id: label
                objectName: "AnnotMenuLabel"
                x: 84
                y: (82 - label.height) / 2
                width: panel.width - 104
                text: row.label
                textFormat: Text.PlainText
                font: Fonts.font("Noto Sans", 30)
                color: panel.ink
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.NoWrap
                elide: Text.ElideRight
            }
            Loader {
                active: row.index > 0
                sourceComponent: Rectangle {
                    objectName: "AnnotMenuDivider"
                    x: 0
                    y: 0
                    width: panel.width - 4
                    height: 1
                    color: Look.rule
                }
            }
            TouchArea {
                x: 0
                y: 0
                width: row.width
                height: 82
                onClicked: panel.picked(row.index)
            }
        }
    }
}
