// BackToPageButton: after a jump, the label at the left of the progress line
// that leads back to the page left; a tap in its 340 x 70 box asks for it.
import QtQuick
import Velmar.Ui
import Velmar.Reader

Rectangle {
    id: button

    required property WindowModel win

    x: 73
    y: Math.fround(button.win.surface_height - 270 - 24)
    width: 340
    height: 70
    color: "transparent"

    TouchArea {
        objectName: "BackToPageArea"
        x: 0
        y: 0
        width: 340
        height: 70
        onClicked: button.win.raise.back_to_page_pressed()
    }
    Text {
        objectName: "BackToPageLabel"
        x: 0
        y: 24
        width: 340
        text: button.win.back_to_page_text
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 30)
        color: Appearance.dark_mode ? "#FFFFFF" : "#000000"
        horizontalAlignment: Text.AlignLeft
        verticalAlignment: Text.AlignTop
        wrapMode: Text.NoWrap
        elide: Text.ElideRight
    }
}
