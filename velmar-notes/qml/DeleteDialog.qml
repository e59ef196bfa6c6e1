// DeleteDialog: the card that asks before a note is deleted, 880 x 520
// centred across the layer at card_y: the question in bold, the name (two
// lines at most, then an ellipsis), the grey warning and two buttons,
// "Delete" (filled) and "Keep" (framed). "Delete" reports `delete_chosen`;
// "Keep" and any tap outside the card report `keep_chosen`; taps on the
// card's blank parts do nothing. It never closes itself.
import QtQuick
import Velmar.Ui

Item {
    id: d
    property string question: "Delete this file?"
    property string name: ""
    property real card_y: 560
    signal keep_chosen()
    signal delete_chosen()

    width: 1264
    height: 1680

    TouchArea {
        objectName: "DeleteOutside"
        x: 0; y: 0; width: d.width; height: d.height
        onClicked: d.keep_chosen()
    }
    Rectangle {
        objectName: "DeleteCard"
        x: (d.width - 880) / 2; y: d.card_y; width: 880; height: 520
        color: Look.paper
        border.width: 3
        border.color: Look.ink
        radius: 12

        TouchArea { x: 0; y: 0; width: 880; height: 520 }
        Text {
            objectName: "DeleteQuestion"
            x: 40; y: 48; width: 800
            height: Math.max(implicitHeight, 0)
            text: d.question
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans Bold", 48)
            color: Look.ink
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Text {
            objectName: "DeleteName"
            x: 40; y: 132; width: 800; height: 108
            text: d.name
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 40)
            color: Look.ink
            wrapMode: Text.WordWrap
            elide: Text.ElideRight
        }
        Text {
            objectName: "DeleteWarning"
            x: 40; y: 260; width: 800
            height: Math.max(implicitHeight, 0)
            text: "There is no undo and no trash on this device."
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 27)
            color: Look.dark_mode ? "#919191" : "#6e6e6e"
            wrapMode: Text.WordWrap
        }
        DialogButton {
            objectName: "DeleteButton"
            x: 40; y: 340
            text: "Delete"
            filled: true
            onClicked: d.delete_chosen()
        }
        DialogButton {
            objectName: "KeepButton"
            x: 460; y: 340
            text: "Keep"
            onClicked: d.keep_chosen()
        }
    }
}
