// ControlButton: one control under the field, from one row of `caps`; the
// item is the row's slot.
//
//   box        (10, 10, width - 20, height - 20) of the slot, 3 px ink
//              border; paper with ink content when `inverted` equals
//              `pressed`, else ink with paper content
//   arrow      glyph 4, 5 or 7: a 48 x 48 arrow centred in the box, stroked
//              1.8 wide in the content colour
//   label      glyph 0: `label` in "Noto Sans" 30, centred, at (12, 0,
//              box width - 24, box height) inside the box
//   touch      the row's touch rectangle (window points): tapped(index)
import QtQuick
import Velmar.Ui
import Velmar.Blocks

Item {
    id: control

    required property int index
    // The row's fields; its slot is the item's own rectangle.
    required property var model
    readonly property int glyph: control.model.glyph
    readonly property real touch_x: control.model.touch_x
    readonly property real touch_y: control.model.touch_y
    readonly property real touch_width: control.model.touch_width
    readonly property real touch_height: control.model.touch_height
    readonly property string label: control.model.label
    readonly property bool inverted: control.model.inverted
    readonly property bool pressed: control.model.pressed
    x: control.model.x
    y: control.model.y
    width: control.model.width
    height: control.model.height

    signal tapped(int index)

    readonly property bool plain: control.inverted === control.pressed
    readonly property color content: control.plain ? Look.ink : Look.paper
    readonly property string arrow: control.glyph === 4 ? "M 20,12 L 4,12 M 11,5 L 4,12 L 11,19"
                                  : control.glyph === 5 ? "M 4,12 L 20,12 M 13,5 L 20,12 L 13,19"
                                  : control.glyph === 7 ? "M 12,4 L 12,20 M 5,13 L 12,20 L 19,13" : ""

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
            visible: control.glyph === 0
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
            x: control.touch_x - (control.x + 10); y: control.touch_y - (control.y + 10)
            width: control.touch_width; height: control.touch_height
            onClicked: control.tapped(control.index)
        }
    }
}
