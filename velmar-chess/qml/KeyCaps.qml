// KeyCaps: the chess window's row of large controls (Undo, the strength,
// New game; the four pieces while a pawn waits), one shared KeyButton per
// row of `controls`, which carries the toolkit's key record (label, the cap
// and hit boxes, on for the button offering the queen, pressed for a moment
// after a tap). The layer is the window's fixed box (Look.window_width x
// 1680) with no background; every button places itself from its row, so in
// landscape the buttons right of the window's width still draw and answer.
// A later row draws over an earlier one and is hit first. A tap raises
// tapped(index of the row).
import QtQuick
import Velmar.Ui

Item {
    id: caps

    property var controls: []

    signal tapped(int index)

    x: 0
    y: 0
    width: Look.window_width
    height: 1680

    Repeater {
        model: caps.controls
        delegate: KeyButton {
            id: button
            required property var model
            required property int index
            // A row from a window's list model carries its fields as roles; a
            // plain list of records carries them as one object.
            readonly property var cap: button.model.modelData !== undefined ? button.model.modelData : button.model
            objectName: "Control" + button.index
            label: button.cap.label !== undefined ? button.cap.label : ""
            kind: button.cap.kind || 0
            on: button.cap.on === true
            pressed: button.cap.pressed === true
            locked: button.cap.locked === true
            cap_x: button.cap.cap_x || 0
            cap_y: button.cap.cap_y || 0
            cap_width: button.cap.cap_width || 0
            cap_height: button.cap.cap_height || 0
            hit_x: button.cap.hit_x || 0
            hit_y: button.cap.hit_y || 0
            hit_width: button.cap.hit_width || 0
            hit_height: button.cap.hit_height || 0
            onTapped: caps.tapped(button.index)
        }
    }
}
