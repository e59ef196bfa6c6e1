// KeyCaps: the key field: one shared KeyButton per row of `caps`, in model
// order, each placing its face and touch box from its row (the toolkit's
// key record: kind is the glyph, cap_* the face, hit_* the touch box, on the
// accented look, locked the latch bar). A tap raises tapped(index of the row).
import QtQuick
import Velmar.Ui

Item {
    id: field

    property var caps: []
    property bool framed: true

    signal tapped(int index)

    x: 0
    y: 0

    Repeater {
        objectName: "KeyFaces"
        model: field.caps
        delegate: KeyButton {
            id: face
            required property int index
            required property var model
            objectName: "KeyFace" + face.index
            framed: field.framed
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
            onTapped: field.tapped(face.index)
        }
    }
}
