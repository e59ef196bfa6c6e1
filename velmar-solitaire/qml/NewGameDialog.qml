// NewGameDialog: the question before a hand is thrown away, over a
// translucent backdrop that swallows every other tap: the question the app
// set, the fixed warning, "Keep playing" and "New game". It decides
// nothing; the app closes it.
import QtQuick
import Velmar.Ui

Rectangle {
    id: dialog

    property string question: ""
    signal cancelled()
    signal confirmed()

    color: Theme.dark_mode ? "#a0000000" : "#a0ffffff"

    TouchArea {
        objectName: "Catcher"
        anchors.fill: parent
    }
    Frame {
        objectName: "DialogCard"
        x: 160; y: (dialog.height - 340) / 2; width: dialog.width - 320; height: 340
        color: Theme.paper
        frame_color: Theme.ink
        frame_width: 2

        Text {
            objectName: "Question"
            x: 40; y: 32; width: dialog.width - 400; height: 140
            text: dialog.question + " Your current hand will be replaced."
            textFormat: Text.PlainText
            font: Fonts.font("Noto Serif", 38)
            color: Theme.ink
            wrapMode: Text.WordWrap
            elide: Text.ElideRight
        }
        Item {
            id: answers
            objectName: "Answers"
            x: 40; y: 220; width: dialog.width - 400; height: 96
            // Both buttons grow alike from their labels' widths.
            readonly property real extra: Math.max(0, (width - 40 - keep.implicitWidth - confirm.implicitWidth) / 2)
            ToolButton {
                id: keep
                objectName: "KeepPlaying"
                x: 0; width: implicitWidth + answers.extra
                label: "Keep playing"
                onClicked: dialog.cancelled()
            }
            ToolButton {
                id: confirm
                objectName: "ConfirmNewGame"
                x: keep.width + 40; width: implicitWidth + answers.extra
                label: "New game"
                onClicked: dialog.confirmed()
            }
        }
    }
}
