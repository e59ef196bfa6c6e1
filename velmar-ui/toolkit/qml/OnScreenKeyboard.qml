// OnScreenKeyboard: the keyboard area at the bottom of a window, from
// `band_top` down: a paper band with a rule along its top that swallows
// taps between the keys, and one KeyButton per row of `keys` (KeyCap
// records, velmar_ui/toolkit/key_cap.h), placed by the row's own boxes in
// the window's coordinates. Above `band_top` it takes no touches, so the
// parts beneath (an editor, a dialog) still get theirs. A tap on a key
// reports its index.
//
//   rule_width, rule_color   the rule's look (1 px #CDCDCD, #323232 dark)
//   framed                   the keys' framed style (KeyButton)
import QtQuick
import Velmar.Ui

Item {
    id: panel

    property var keys
    property real band_top: 920
    property bool framed: true
    property real rule_width: 1
    property color rule_color: Look.rule
    signal tapped(int key)

    width: Look.window_width
    height: 1680

    Rectangle {
        objectName: "KeyboardBand"
        x: 0; y: panel.band_top; width: panel.width; height: Math.max(0, panel.height - panel.band_top)
        color: Look.paper
        Rectangle { objectName: "KeyboardRule"; x: 0; y: 0; width: panel.width; height: panel.rule_width; color: panel.rule_color }
        TouchArea { x: 0; y: 0; width: parent.width; height: parent.height }
    }
    Repeater {
        model: panel.keys
        delegate: KeyButton {
            id: face
            required property int index
            required property var model
            framed: panel.framed
            kind: face.model.kind
            label: face.model.label
            cap_x: face.model.cap_x
            cap_y: face.model.cap_y
            cap_width: face.model.cap_width
            cap_height: face.model.cap_height
            hit_x: face.model.hit_x
            hit_y: face.model.hit_y
            hit_width: face.model.hit_width
            hit_height: face.model.hit_height
            on: face.model.on
            locked: face.model.locked
            pressed: face.model.pressed
            onTapped: panel.tapped(face.index)
        }
    }
}
