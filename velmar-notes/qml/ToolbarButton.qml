// ToolbarButton: one of the editing toolbar's six buttons, C = (W - 128) / 6
// wide and 80 high at x C x position, y 4 in the band. Undo and Redo show
// their arrows, Copy, Paste and Select all their words, the last one the
// hide-keys glyph while the keys are shown and "Show keys" while they are
// not. While a finger is on it the button is inverted. A tap reports its
// position.
import QtQuick
import Velmar.Ui

Rectangle {
    id: button

    property int position: 0
    property string text: ""
    property real cell: 189
    property bool keys_shown: true
    signal tapped(int position)

    readonly property bool down: touch.pressed
    readonly property color face: button.down ? Look.paper : Look.ink
    readonly property string icon_path: button.position === 0
        ? "M 8 6 L 3 11 L 8 16 M 3 11 L 15 11 Q 17.0711 11 18.5355 12.4645 Q 20 13.9289 20 16 Q 20 18.0711 18.5355 19.5355 Q 17.0711 21 15 21"
        : button.position === 1
        ? "M 16 6 L 21 11 L 16 16 M 21 11 L 9 11 Q 6.9289 11 5.4645 12.4645 Q 4 13.9289 4 16 Q 4 18.0711 5.4645 19.5355 Q 6.9289 21 9 21"
        : button.position === 5 && button.keys_shown
        ? "M 2 3 L 22 3 L 22 15 L 2 15 Z M 5 6 L 7 6 M 10 6 L 12 6 M 15 6 L 17 6 M 5 9 L 7 9 M 10 9 L 12 9 M 15 9 L 17 9 M 6 12 L 18 12 M 8 19 L 12 23 L 16 19"
        : ""

    x: button.cell * button.position
    y: 4
    width: button.cell
    height: 80
    color: button.down ? Look.ink : Look.paper

    PathGlyph {
        objectName: "ToolbarIcon"
        visible: button.icon_path !== ""
        x: (button.cell - 44) / 2
        y: 16
        width: 44
        height: 44
        path: button.icon_path
        stroke_color: button.face
        stroke_width: 1.9
    }
    Text {
        objectName: "ToolbarLabel"
        visible: button.icon_path === ""
        x: (button.cell - width) / 2
        y: (80 - height) / 2
        text: button.text
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 28)
        color: button.face
        verticalAlignment: Text.AlignVCenter
    }
    TouchArea {
        id: touch
        x: 0; y: 0; width: button.cell; height: 80
        onClicked: button.tapped(button.position)
    }
}
