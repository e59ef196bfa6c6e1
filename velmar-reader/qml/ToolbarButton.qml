// ToolbarButton: one button of the top toolbar: a 90 x 88 frame whose
// centre stands `c` pixels left of the window's right edge, a disc of ink
// behind the glyph while the button's panel is open (`active`, the glyph
// then in paper), the glyph on a square plate of side `plate_side` centred
// at (45, 44), and a touch area over the whole frame.
//
// A finger down raises `touched(true)`, a lift `touched(false)` (wherever
// the finger is then), and a tap `tapped()` between the two; cancels and
// moves raise nothing. The button passes them on as the window's
// `icon_touched` and `icon_pressed` with its `key`.
//
// The glyph is the button's content: the items declared inside a member are
// put on the plate and bind their colour to `glyph_color`.
import QtQuick
import Velmar.Ui
import Velmar.Reader

Rectangle {
    id: button

    required property WindowModel win
    property string key: ""
    property real c: 0
    property real plate_side: 57
    property bool active: false

    signal tapped()
    signal touched(bool down)

    readonly property color ink: Appearance.dark_mode ? "#FFFFFF" : "#000000"
    readonly property color paper: Appearance.dark_mode ? "#000000" : "#FFFFFF"
    readonly property color glyph_color: button.active ? button.paper : button.ink
    default property alias glyph: plate.data

    x: Math.fround(button.win.surface_width - button.c - 45)
    y: 64
    width: 90
    height: 88
    color: "transparent"

    onTapped: button.win.raise.icon_pressed(button.key)
    onTouched: (down) => button.win.raise.icon_touched(button.key, down)

    Loader {
        active: button.active
        sourceComponent: Rectangle {
            objectName: "ToolbarHighlight"
            x: 5
            y: 4
            width: 80
            height: 80
            radius: 40
            color: button.ink
        }
    }
    Item {
        id: plate
        objectName: "ToolbarPlate"
        x: 45 - button.plate_side / 2
        y: 44 - button.plate_side / 2
        width: button.plate_side
        height: button.plate_side
    }
    TouchArea {
        objectName: "ToolbarArea"
        x: 0
        y: 0
        width: 90
        height: 88
        onPointer_event: (kind) => {
            if (kind === TouchArea.Down)
                button.touched(true);
            else if (kind === TouchArea.Up)
                button.touched(false);
        }
        onClicked: button.tapped()
    }
}
