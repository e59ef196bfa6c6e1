// ScreenKeyboard: the on-screen keyboard at the foot of the window while a
// text field holds the focus or the terminal is shown (`text_input_active`).
// The band runs from `keyboard_top` (20 pixels above the first row of keys,
// as the session writes it) to the window's foot, paper with
// a one-unit line along its top edge, and takes every tap that misses a key,
// so nothing reaches the page beneath it; above the band the window stays
// reachable (an entry sheet's buttons). The keys are `keyboard_rows` as the
// session last wrote them (the toolkit's key caps, in window coordinates,
// framed); a tap on one raises keyboard_key_tapped with its index, and the
// session types the key's text into the focused field.
pragma ComponentBehavior: Bound
import QtQuick
import Velmar.Ui
import Velmar.Session

Item {
    id: keyboard

    required property WindowModel win

    readonly property real keyboard_top: keyboard.win.keyboard_top

    signal key_tapped(int index)
    onKey_tapped: (index) => keyboard.win.raise.keyboard_key_tapped(index)

    x: 0
    y: 0
    width: WindowSize.width
    height: 1680

    Rectangle {
        objectName: "KeyboardBand"
        x: 0; y: keyboard.keyboard_top; width: WindowSize.width; height: Math.max(1680 - keyboard.keyboard_top, 0)
        color: Style.paper
    }
    Frame {
        objectName: "KeyboardLine"
        x: 0; y: keyboard.keyboard_top; width: WindowSize.width; height: 1
        color: Style.rule
    }
    TouchArea {
        objectName: "KeyboardBandArea"
        x: 0; y: keyboard.keyboard_top; width: WindowSize.width; height: Math.max(1680 - keyboard.keyboard_top, 0)
    }
    Repeater {
        objectName: "KeyboardKeys"
        model: keyboard.win.keyboard_rows
        // A key at the window's origin, so its cap and touch boxes take the
        // row's window coordinates unchanged.
        delegate: KeyButton {
            id: key

            required property int index
            required property var model

            objectName: "Key" + key.index
            framed: true
            kind: key.model.kind
            label: key.model.label
            cap_x: key.model.cap_x
            cap_y: key.model.cap_y
            cap_width: key.model.cap_width
            cap_height: key.model.cap_height
            hit_x: key.model.hit_x
            hit_y: key.model.hit_y
            hit_width: key.model.hit_width
            hit_height: key.model.hit_height
            on: key.model.on
            locked: key.model.locked
            pressed: key.model.pressed
            onTapped: keyboard.key_tapped(key.index)
        }
    }
}
