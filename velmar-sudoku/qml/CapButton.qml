// CapButton: one key of the sudoku screen, drawn from its row of `caps`.
// The root sits at the window's origin with no size.
//
//   face     (cap_x, cap_y, cap_width, cap_height), no border, square;
//            inverted (ink with a paper caption) when exactly one of
//            `active` and `pressed` holds: the Pencil key while pencil mode
//            is on, any key for the moment the app shows it pressed, and a
//            pressed Pencil key in pencil mode flips back to paper
//   caption  CapCaption over the face while `caption` is not empty
//   touch    (touch_x, touch_y, touch_width, touch_height), at least as
//            large as the face: tapped(index)
import QtQuick
import Velmar.Ui

Item {
    id: key

    // One row of the panel's `caps` (its fields are the roles).
    required property int index
    required property var model
    readonly property real cap_x: key.model.x
    readonly property real cap_y: key.model.y
    readonly property real cap_width: key.model.width
    readonly property real cap_height: key.model.height
    readonly property real touch_x: key.model.touch_x
    readonly property real touch_y: key.model.touch_y
    readonly property real touch_width: key.model.touch_width
    readonly property real touch_height: key.model.touch_height
    readonly property string caption: key.model.caption
    readonly property bool active: key.model.active
    readonly property bool pressed: key.model.pressed

    signal tapped(int index)

    readonly property bool inverted: key.active !== key.pressed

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
            active: key.caption !== ""
            sourceComponent: CapCaption {
                objectName: "cap_" + key.index + "_caption"
                width: face.width; height: face.height
                caption_text: key.caption
                ink: key.inverted ? Look.paper : Look.ink
            }
        }
    }
    TouchArea {
        objectName: "cap_" + key.index + "_touch"
        x: key.touch_x; y: key.touch_y; width: key.touch_width; height: key.touch_height
        onClicked: key.tapped(key.index)
    }
}
