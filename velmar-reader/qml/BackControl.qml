// BackControl: the chrome's way out of the book: an arrow and "Back to My
// Books" (or "Back to Home" when the reader was not opened from My Books).
// A tap anywhere in its box, on the arrow and the label too, asks to go
// back.
import QtQuick
import Velmar.Ui
import Velmar.Reader

Rectangle {
    id: back

    required property WindowModel win

    readonly property color ink: Appearance.dark_mode ? "#FFFFFF" : "#000000"

    x: 0
    y: 64
    width: 440
    height: 88
    color: "transparent"

    TouchArea {
        objectName: "BackControlArea"
        x: 0
        y: 0
        width: 440
        height: 88
        onClicked: back.win.raise.back_pressed()
    }
    IcArrowLeft {
        objectName: "BackArrow"
        x: 24.5
        y: 15.5
        size: 57
        color: back.ink
    }
    Text {
        objectName: "BackLabel"
        x: 105
        y: 19.9
        width: 327
        text: back.win.from_books ? "Back to My Books" : "Back to Home"
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans Bold", 34)
        color: back.ink
        horizontalAlignment: Text.AlignLeft
        verticalAlignment: Text.AlignTop
        wrapMode: Text.NoWrap
        elide: Text.ElideRight
    }
}
