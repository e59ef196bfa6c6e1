// ChapterButton: the chapter row at the foot of the bottom bar, a list icon
// and the chapter's title; a tap anywhere in its box opens the contents.
// With no title the icon and the touch area stay.
import QtQuick
import Velmar.Ui
import Velmar.Reader

Rectangle {
    id: button

    required property WindowModel win

    readonly property color ink: Appearance.dark_mode ? "#FFFFFF" : "#000000"

    x: 0
    y: button.win.surface_height - 100
    width: 460
    height: 47
    color: "transparent"

    TouchArea {
        objectName: "ChapterArea"
        x: 0
        y: 0
        width: 460
        height: 47
        onClicked: button.win.raise.list_pressed()
    }
    IcList {
        objectName: "ChapterIcon"
        x: 70.7
        y: 0.1
        size: 44
        color: button.ink
    }
    Text {
        objectName: "ChapterLabel"
        x: 142
        y: 2.9
        width: 308
        text: button.win.chapter_text
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans Bold", 34)
        color: button.ink
        horizontalAlignment: Text.AlignLeft
        verticalAlignment: Text.AlignTop
        wrapMode: Text.NoWrap
        elide: Text.ElideRight
    }
}
