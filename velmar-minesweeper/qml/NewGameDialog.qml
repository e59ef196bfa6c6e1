// NewGameDialog: the question before a new board replaces the one in play:
// a paper veil at alpha 160 over the whole window that swallows every tap,
// a box 160 in from each side and centred down (340 high, 2-pixel ink
// border), the question in "Noto Serif" 38 wrapped, and "Keep playing" and
// "New game" side by side. It only reports the answer; the app closes it.
import QtQuick
import Velmar.Ui

Rectangle {
    id: dialog

    signal keep_playing()
    signal new_game()

    color: Look.dark_mode ? Qt.rgba(0, 0, 0, 160 / 255) : Qt.rgba(1, 1, 1, 160 / 255)

    TouchArea {
        objectName: "DialogTapCatcher"
        x: 0; y: 0; width: dialog.width; height: dialog.height
    }
    Frame {
        objectName: "DialogBox"
        x: 160; y: (dialog.height - 340) / 2; width: dialog.width - 320; height: 340
        color: Look.paper
        frame_color: Look.ink
        frame_width: 2

        Text {
            x: 40; y: 32; width: dialog.width - 400; height: 140
            text: "Start a new game? Your current board will be replaced."
            textFormat: Text.PlainText
            font: Fonts.font("Noto Serif", 38)
            color: Look.ink
            wrapMode: Text.WordWrap
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
            verticalAlignment: Text.AlignTop
        }
        ButtonRow {
            x: 40; y: 220; width: dialog.width - 400; height: 80
            spacing: 40
            GameButton {
                label: "Keep playing"
                onClicked: dialog.keep_playing()
            }
            GameButton {
                label: "New game"
                onClicked: dialog.new_game()
            }
        }
    }
}
