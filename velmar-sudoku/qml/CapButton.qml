// CapButton: one key of the sudoku screen, drawn from its row of `caps`.
// The root sits at the window's origin with no size.
//
//   face     (cap_x, cap_y, cap_width, cap_height), no border, square;
//            inverted (ink with a paper caption) when exactly one of
//            `on` and `pressed` holds: the Pencil key while pencil mode
//            is on, any key for the moment the app shows it pressed, and a
//            pressed Pencil key in pencil mode flips back to paper
//   caption  CapCaption over the face while `label` is not empty
//   touch    (hit_x, hit_y, hit_width, hit_height), at least as
//            large as the face: tapped(index)
import QtQuick
import Velmar.Ui

Item {
    id: key

    // One row of the panel's `caps` (its fields are the roles).
    required property int index
    required property var model
    readonly property real cap_x: key.model.cap_x
    readonly property real cap_y: key.model.cap_y
    readonly property real cap_width: key.model.cap_width
    readonly property real cap_height: key.model.cap_height
    readonly property real hit_x: key.model.hit_x
    readonly property real hit_y: key.model.hit_y
    readonly property real hit_width: key.model.hit_width
    readonly property real hit_height: key.model.hit_height
    readonly property string label: key.model.label
    readonly property bool on: key.model.on
    readonly property bool pressed: key.model.pressed

    signal tapped(int index)

    readonly property bool inverted: key.on !== key.pressed

    x: 0
    y: 0
    width: 0
    height: 0

    Rectangle {
        id: face
        objectName: "cap_" + key.index + "_face"
        x: key.cap_x; y: key.cap_y; width: key.cap_width; height: key.cap_height
        color: key.inverted ? Look.ink : Look.paper
        border.width: 0
        radius: 0

        Loader {
            active: key.label !== ""
            sourceComponent: CapCaption {
                objectName: "cap_" + key.index + "_caption"
                width: face.width; height: face.height
                caption_text: key.label
                ink: key.inverted ? Look.paper : Look.ink
            }
        }
    }
    TouchArea {
        objectName: "cap_" + key.index + "_touch"
        x: key.hit_x; y: key.hit_y; width: key.hit_width; height: key.hit_height
        onClicked: key.tapped(key.index)
    }
}
