// TimePicker: a stepper row laid out for 1136 x 104: the label at the left,
// the owner's value in the middle, a minus and a plus button at the right
// and a divider along the bottom. It keeps no value: each press asks the
// owner through `step` (-1 or +1), and the owner writes the new text back
// into `value`. A press does not repeat while the finger stays down.
//
//   label   (0, 0), 550 x 104: Noto Sans 42, left, centred vertically
//   value   (675, 0), 360 x 104: Noto Sans 42, centred both ways; a value
//           wider than the box (a date with a long month name, "28
//           September 2026") is set smaller until it fits, down to 28, and
//           only past that cut
//   minus   bar (604, 49) 40 x 6, touch area (574, 0) 101 x 104
//   plus    bars (1065, 49) 40 x 6 and (1082, 32) 6 x 40, touch area
//           (1035, 0) 101 x 104
//   divider (0, 103), 1136 x 1
import QtQuick
import Velmar.Ui
import Velmar.Session

Item {
    id: row

    property string label: ""
    property string value: ""

    signal step(int delta)

    width: 1136
    height: 104

    Text {
        objectName: "PickerLabel"
        x: 0; y: 0; width: 550; height: 104
        text: row.label
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 42)
        color: Style.ink
        horizontalAlignment: Text.AlignLeft
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.NoWrap
        elide: Text.ElideRight
    }
    Text {
        objectName: "PickerValue"
        x: 675; y: 0; width: 360; height: 104
        text: row.value
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 42)
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: 28
        color: Style.ink
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.NoWrap
        elide: Text.ElideRight
    }
    Rectangle {
        objectName: "PickerMinus"
        x: 604; y: 49; width: 40; height: 6
        color: Style.ink
    }
    Rectangle {
        objectName: "PickerPlusBar"
        x: 1065; y: 49; width: 40; height: 6
        color: Style.ink
    }
    Rectangle {
        objectName: "PickerPlusStem"
        x: 1082; y: 32; width: 6; height: 40
        color: Style.ink
    }
    TouchArea {
        objectName: "PickerMinusArea"
        x: 574; y: 0; width: 101; height: 104
        onClicked: row.step(-1)
    }
    TouchArea {
        objectName: "PickerPlusArea"
        x: 1035; y: 0; width: 101; height: 104
        onClicked: row.step(1)
    }
    Frame {
        objectName: "PickerDivider"
        x: 0; y: 103; width: 1136; height: 1
        color: Style.rule
    }
}
