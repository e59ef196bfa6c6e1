// KeyCaps: a grid of key caps, one shared KeyButton per row of `caps` (the
// touch box hit_x..hit_height, the drawn box cap_x..cap_height), in window
// coordinates; later rows draw over earlier ones and are hit first. Nothing
// but the caps' touch boxes takes taps. A tap raises tapped(row index).
import QtQuick
import Velmar.Ui

Item {
    id: grid

    property var caps: null
    property bool rounded: false

    signal tapped(int index)

    x: 0
    y: 0
    width: Look.window_width
    height: 1680

    Repeater {
        model: grid.caps
        delegate: KeyButton {
            id: cap
            required property var model
            required property int index
            objectName: "KeyCap" + cap.index
            framed: grid.rounded
            label: cap.model.label
            kind: cap.model.kind
            on: cap.model.on
            locked: cap.model.locked
            pressed: cap.model.pressed
            cap_x: cap.model.cap_x
            cap_y: cap.model.cap_y
            cap_width: cap.model.cap_width
            cap_height: cap.model.cap_height
            hit_x: cap.model.hit_x
            hit_y: cap.model.hit_y
            hit_width: cap.model.hit_width
            hit_height: cap.model.hit_height
            onTapped: grid.tapped(cap.index)
        }
    }
}
