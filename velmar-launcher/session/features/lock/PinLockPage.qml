// PinLockPage: the full-screen keypad on which a four-digit PIN is typed:
// the title, four marks for the digits typed, the message line, twelve keys
// (1 to 9, a blank cell, 0, "Delete"), the recovery hint, and "Cancel"
// while the screen may be left without a PIN. It owns no PIN logic: every
// text and the count come from its owner, and a key only reports itself.
//
//   title    (64, 318), 1136 wide: "Noto Sans Bold" 60, ink, centred, one
//            line cut with an ellipsis
//   marks    (506 + 72 i, 470), 36 x 36 (PinDot)
//   message  (64, 550), 1136 wide: "Noto Sans" 30, ink, centred, one line
//   keys     (182 + 300 (i mod 3), 640 + 150 floor(i / 3)), 300 x 150
//   hint     (64, 1280), 1136 wide: "Noto Sans" 30, grey #969696 (#696969
//            in dark mode), centred, wrapped; it may run under Cancel
//   Cancel   (64, 1417), 1136 x 96: the settings pages' PillButton
pragma ComponentBehavior: Bound
import QtQuick
import Velmar.Ui
import Velmar.Session

Rectangle {
    id: page

    property string title: ""
    property string message: ""
    property string recovery_hint: ""
    property int digit_count: 0
    property bool cancellable: false
    // The keypad's cells in order: -1 is the blank cell, 10 the delete key.
    readonly property var keys: [1, 2, 3, 4, 5, 6, 7, 8, 9, -1, 0, 10]

    signal cancel()
    signal key(int digit)
    signal remove()

    x: 0
    y: 0
    width: WindowSize.width
    height: 1680
    color: Style.paper

    Text {
        objectName: "PinTitle"
        x: 64; y: 318; width: 1136; height: implicitHeight
        text: page.title
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans Bold", 60)
        color: Style.ink
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    Repeater {
        model: 4
        delegate: PinDot {
            objectName: "PinDot" + index
            digit_count: page.digit_count
        }
    }
    Text {
        objectName: "PinMessage"
        x: 64; y: 550; width: 1136; height: implicitHeight
        text: page.message
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 30)
        color: Style.ink
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    Repeater {
        model: page.keys
        delegate: PinKey {
            required property int modelData
            objectName: "PinKey" + index
            value: modelData
            onDigit: (value) => page.key(value)
            onRemove: page.remove()
        }
    }
    Text {
        objectName: "PinHint"
        x: 64; y: 1280; width: 1136; height: implicitHeight
        text: page.recovery_hint
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 30)
        color: Look.secondary
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
    }
    // Made only while the screen may be left without a PIN.
    Repeater {
        model: page.cancellable ? 1 : 0
        delegate: PillButton {
            objectName: "PinCancel"
            x: 64; y: 1417; width: 1136; height: 96
            text: "Cancel"
            onClicked: page.cancel()
        }
    }
}
