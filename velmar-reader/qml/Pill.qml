// Pill: the on/off switch: a 96 x 50 capsule with a round knob at the left
// while off and at the right while on. A tap anywhere on it flips `is_on`
// and then raises `toggled`; a change of `is_on` from outside only moves the
// knob.
import QtQuick
import Velmar.Ui
import Velmar.Reader

Rectangle {
    id: pill

    property bool is_on: false
    signal toggled()

    readonly property color ink: Appearance.dark_mode ? "#FFFFFF" : "#000000"
    readonly property color paper: Appearance.dark_mode ? "#000000" : "#FFFFFF"

    width: 96
    height: 50
    radius: 25
    border.width: 3
    border.color: pill.ink
    color: pill.is_on ? pill.ink : pill.paper

    Rectangle {
        objectName: "PillKnob"
        x: pill.is_on ? 52 : 6
        y: 6
        width: 38
        height: 38
        radius: 19
        color: pill.paper
        border.width: 3
        border.color: pill.is_on ? pill.paper : pill.ink
    }
    TouchArea {
        objectName: "PillArea"
        x: 0
        y: 0
        width: 96
        height: 50
        onClicked: {
            pill.is_on = !pill.is_on;
            pill.toggled();
        }
    }
}
