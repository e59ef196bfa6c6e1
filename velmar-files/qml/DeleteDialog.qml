// DeleteDialog: the card that asks before a deletion. It names the file or
// folder, warns that nothing can be undone, and reports "Delete" as
// `confirmed`, "Keep" or any tap outside the card as `closed`. It never
// deletes and never closes itself; taps on the card's blank parts do
// nothing.
import QtQuick
import Velmar.Ui

Item {
    id: dialog

    property bool folder: false
    property string name: ""
    readonly property string title: folder ? "Delete this folder?" : "Delete this file?"
    signal closed()
    signal confirmed()

    width: 1264
    height: 1680

    TouchArea {
        objectName: "DeleteOutside"
        x: 0; y: 0; width: 1264; height: 1680
        onClicked: dialog.closed()
    }
    Frame {
        objectName: "DeleteCard"
        x: 192; y: 560; width: 880; height: 520
        color: Theme.paper
        frame_width: 3
        frame_color: Theme.ink
        radius: 12

        TouchArea { x: 0; y: 0; width: 880; height: 520 }
        Text {
            objectName: "DeleteTitle"
            x: 40; y: 48; width: 800
            height: Math.max(implicitHeight, 0)
            text: dialog.title
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans Bold", 48)
            color: Theme.ink
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Text {
            objectName: "DeleteName"
            x: 40; y: 132; width: 800; height: 108
            text: dialog.name
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 40)
            color: Theme.ink
            wrapMode: Text.WordWrap
            elide: Text.ElideRight
        }
        Text {
            objectName: "DeleteWarning"
            x: 40; y: 260; width: 800
            text: "There is no undo and no trash on this device."
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 27)
            color: Theme.detail
            wrapMode: Text.WordWrap
        }
        Frame {
            objectName: "DeleteButton"
            x: 40; y: 340; width: 380; height: 120
            color: Theme.ink
            frame_width: 0
            radius: 8
            Text {
                x: 0; y: 0; width: 380; height: 120
                text: "Delete"
                textFormat: Text.PlainText
                font: Fonts.font("Noto Sans", 36)
                color: Theme.paper
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
            }
            TouchArea {
                x: 0; y: 0; width: 380; height: 120
                onClicked: dialog.confirmed()
            }
        }
        Frame {
            objectName: "KeepButton"
            x: 460; y: 340; width: 380; height: 120
            color: Theme.paper
            frame_width: 3
            frame_color: Theme.ink
            radius: 8
            Text {
                x: 0; y: 0; width: 380; height: 120
                text: "Keep"
                textFormat: Text.PlainText
                font: Fonts.font("Noto Sans", 36)
                color: Theme.ink
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
            }
            TouchArea {
                x: 0; y: 0; width: 380; height: 120
                onClicked: dialog.closed()
            }
        }
    }
}
