// PillButton: the session's text button: a box with rounded corners (12) in
// the page's own colour, outlined 3 wide in ink, with its label (Noto Sans
// 40) centred in it and cut with an ellipsis when it is wider than the
// button. A tap anywhere on it raises `clicked`, even with no label.
//
// The page sets `width` (0 until it does) and its place; the height is 96
// unless the page sets another (some pages use 64). For a layout that
// places it without a width, the button's own size is its label's.
// qmllint disable unqualified
import QtQuick
import Velmar.Ui
import Velmar.Session

Item {
    id: button

    property string text: ""

    signal clicked()

    width: 0
    height: 96
    implicitWidth: Math.max(0, label.implicitWidth)
    implicitHeight: Math.max(0, label.implicitHeight)

    Frame {
        objectName: "PillFrame"
        x: 0
        y: 0
        width: button.width
        height: button.height
        radius: 12
        color: Style.ground
        frame_width: 3
        frame_color: Style.ink
    }
    Text {
        id: label

        objectName: "PillLabel"
        x: 0
        y: 0
        width: button.width
        height: button.height
        text: button.text
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 40)
        color: Style.ink
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.NoWrap
        elide: Text.ElideRight
    }
    TouchArea {
        objectName: "PillTouch"
        x: 0
        y: 0
        width: button.width
        height: button.height
        onClicked: button.clicked()
    }
}
