// PinKey: one cell of the PIN keypad, 300 x 150 at its place in the three
// columns from (182, 640). `value` 0 to 9 is a digit, 10 the delete key,
// -1 the blank cell: paper alone, no frame, no label and no touch area, so
// a tap on it reaches nothing. A digit raises `digit` with its value, the
// delete key `remove`.
//
//   frame  (10, 10), 280 x 130: radius 12, 3-wide ink border, no fill
//   label  the whole cell: the digit in "Noto Sans" 60, or "Delete" in
//          "Noto Sans" 30, ink, centred both ways
import QtQuick
import Velmar.Ui
import Velmar.Session

Rectangle {
    id: key

    required property int index
    property int value: -1
    readonly property bool live: key.value >= 0

    signal digit(int value)
    signal remove()

    x: 182 + 300 * (key.index % 3)
    y: 640 + 150 * Math.floor(key.index / 3)
    width: 300
    height: 150
    color: Style.paper

    Frame {
        visible: key.live
        x: 10
        y: 10
        width: 280
        height: 130
        radius: 12
        color: "transparent"
        frame_width: 3
        frame_color: Style.ink
    }
    Text {
        visible: key.live
        x: 0
        y: 0
        width: 300
        height: 150
        text: key.value === 10 ? "Delete" : key.value >= 0 ? String(key.value) : ""
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", key.value === 10 ? 30 : 60)
        color: Style.ink
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    TouchArea {
        // The blank cell's area is off: a tap on it falls through to the
        // page's ground, which answers nothing.
        objectName: "PinKeyArea"
        enabled: key.live
        visible: key.live
        x: 0
        y: 0
        width: 300
        height: 150
        onClicked: key.value === 10 ? key.remove() : key.digit(key.value)
    }
}
