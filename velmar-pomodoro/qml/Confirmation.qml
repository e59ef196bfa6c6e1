// Confirmation: asks before a running or paused phase is thrown away. It
// covers the whole window, header included, and takes every touch, so
// nothing behind it can be tapped.
import QtQuick
import Velmar.Ui

Rectangle {
    id: cover

    required property var win
    color: Look.paper

    TouchArea {
        objectName: "ConfirmCover"
        anchors.fill: parent
    }
    Frame {
        objectName: "ConfirmFrame"
        x: 64; y: Math.floor((cover.height - 430) / 2); width: cover.width - 128; height: 430
        frame_width: 3
        frame_color: Look.ink
        color: Look.paper

        Text {
            objectName: "ConfirmQuestion"
            x: 42; y: 45; width: cover.width - 212; height: 165
            text: cover.win.confirm_text
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans Bold", 48)
            color: Look.ink
            verticalAlignment: Text.AlignTop
            wrapMode: Text.WordWrap
            elide: Text.ElideRight
            clip: true
        }
        TimerButton {
            objectName: "KeepTimer"
            x: 42; y: 266; width: (cover.width - 252) / 2; height: 110
            label: "Keep timer"
            onClicked: cover.win.raise.action(10)
        }
        TimerButton {
            objectName: "StartOver"
            x: (cover.width - 88) / 2; y: 266; width: (cover.width - 252) / 2; height: 110
            filled: true
            label: "Start over"
            onClicked: cover.win.raise.action(11)
        }
    }
}
