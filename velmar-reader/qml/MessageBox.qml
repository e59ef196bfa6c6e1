// MessageBox: one message of the reader (the annotations' export result)
// across the middle of the window, over everything, with "OK" under it.
// Only "OK" reacts; every other touch stops at the box's catcher.
//
// Its texts take the style's foreground colour, not the ink: they stay a
// near-black grey in both ink modes, as the style gives them.
import QtQuick
import Velmar.Ui
import Velmar.Reader

Item {
    id: message

    required property WindowModel win

    readonly property real view_width: message.win.surface_width
    readonly property real view_height: message.win.surface_height
    readonly property color ink: Appearance.dark_mode ? "#FFFFFF" : "#000000"
    readonly property color paper: Appearance.dark_mode ? "#000000" : "#FFFFFF"

    x: 0
    y: 0
    width: message.view_width
    height: message.view_height

    TouchArea {
        objectName: "MessageCatcher"
        x: 0
        y: 0
        width: message.view_width
        height: message.view_height
    }

    Rectangle {
        objectName: "MessageBox"
        x: 100
        y: (message.view_height - 380) / 2
        width: message.view_width - 200
        height: 380
        color: message.paper
        border.width: 2
        border.color: message.ink

        Text {
            objectName: "MessageText"
            x: 32
            y: 32
            width: message.view_width - 264
            height: 220
            text: message.win.annot_message
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 34)
            color: StylePalette.foreground
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.WordWrap
        }

        Rectangle {
            id: ok
            objectName: "MessageOk"
            x: 32
            y: 270
            width: message.view_width - 264
            height: 80
            color: message.paper
            border.width: 2
            border.color: message.ink

            // No family: the window's default face (Noto Serif) at 34.
            Text {
                objectName: "MessageOkLabel"
                x: (ok.width - width) / 2
                y: (80 - height) / 2
                text: "OK"
                textFormat: Text.PlainText
                font.pixelSize: 34
                color: StylePalette.foreground
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                maximumLineCount: 1
            }

            TouchArea {
                x: 0
                y: 0
                width: ok.width
                height: 80
                onClicked: message.win.raise.annot_menu_opened("")
            }
        }
    }
}
