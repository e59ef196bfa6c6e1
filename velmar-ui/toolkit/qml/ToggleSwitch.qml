// ToggleSwitch: the on/off switch: a 96 x 50 capsule with a round knob at
// the left while off and at the right while on. A tap anywhere on it flips
// `is_on` and then raises `toggled`; a change of `is_on` from outside only
// moves the knob. `on` is the same state under the other screens' name.
import QtQuick
import Velmar.Ui

Frame {
    id: pill

    property bool is_on: false
    property alias on: pill.is_on
    signal toggled()

    readonly property color ink: Look.ink
    readonly property color paper: Look.paper

    width: 96
    height: 50
    radius: 25
    frame_width: 3
    frame_color: pill.ink
    color: pill.is_on ? pill.ink : pill.paper

    Frame {
        objectName: "SwitchKnob"
        x: pill.is_on ? 52 : 6
        y: 6
        width: 38
        height: 38
        radius: 19
        color: pill.paper
        frame_width: 3
        frame_color: pill.is_on ? pill.paper : pill.ink
    }
    TouchArea {
        objectName: "SwitchArea"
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
