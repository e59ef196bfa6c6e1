// ControlButton: one control under the field, from one row of `caps`; the
// item is the row's slot.
//
//   box        (10, 10, width - 20, height - 20) of the slot (cap_x ..
//              cap_height), 3 px ink border; paper with ink content when
//              `on` equals `pressed`, else ink with paper content
//   arrow      kind 4, 5 or 7: a 48 x 48 arrow centred in the box, stroked
//              1.8 wide in the content colour
//   label      kind 0: `label` in "Noto Sans" 30, centred, at (12, 0,
//              box width - 24, box height) inside the box
//   touch      the row's touch rectangle (hit_x .. hit_height, window
//              points): tapped(index)
import QtQuick
import Velmar.Ui
import Velmar.Blocks

Item {
    id: control

    required property int index
    // The row's fields; its slot is the item's own rectangle.
    required property var model
    readonly property int kind: control.model.kind
    readonly property real hit_x: control.model.hit_x
    readonly property real hit_y: control.model.hit_y
    readonly property real hit_width: control.model.hit_width
    readonly property real hit_height: control.model.hit_height
    readonly property string label: control.model.label
    readonly property bool on: control.model.on
    readonly property bool pressed: control.model.pressed
    x: control.model.cap_x
    y: control.model.cap_y
    width: control.model.cap_width
    height: control.model.cap_height

    signal tapped(int index)

    readonly property bool plain: control.on === control.pressed
    readonly property color content: control.plain ? Look.ink : Look.paper
    readonly property string arrow: control.kind === 4 ? "M 20,12 L 4,12 M 11,5 L 4,12 L 11,19"
                                  : control.kind === 5 ? "M 4,12 L 20,12 M 13,5 L 20,12 L 13,19"
                                  : control.kind === 7 ? "M 12,4 L 12,20 M 5,13 L 12,20 L 19,13" : ""

    Frame {
        id: box
        objectName: "ControlBox"
        x: 10; y: 10; width: control.width - 20; height: control.height - 20
        color: control.plain ? Look.paper : Look.ink
        frame_width: 3
        frame_color: Look.ink

        PathGlyph {
            objectName: "ControlArrow"
            visible: control.arrow !== ""
            x: (box.width - 48) / 2; y: (box.height - 48) / 2; width: 48; height: 48
            stroke_color: control.content
            stroke_width: 1.8
            path: control.arrow
        }
        Text {
            objectName: "ControlLabel"
            visible: control.kind === 0
            x: 12; y: 0; width: box.width - 24; height: box.height
            text: control.label
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 30)
            color: control.content
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
        TouchArea {
            objectName: "ControlTouch"
            x: control.hit_x - (control.x + 10); y: control.hit_y - (control.y + 10)
            width: control.hit_width; height: control.hit_height
            onClicked: control.tapped(control.index)
        }
    }
}
