// QuestionDialog: the card that asks before something that cannot be
// undone, 880 x 520 centred across the layer at `card_y`, inside a 3 px ink
// frame with corner radius 12: the question in bold, the name (two lines at
// most, then an ellipsis), the grey warning and two buttons, the filled
// `confirm_label` ("Delete") and the framed `keep_label` ("Keep"). The
// first reports `confirmed`; the second and any tap outside the card
// report `closed`; taps on the card's blank parts do nothing. It never
// closes itself.
//
// Other windows' name: title (question).
import QtQuick
import Velmar.Ui

Item {
    id: dialog

    property string question: ""
    property alias title: dialog.question
    property string name: ""
    property string warning: "There is no undo and no trash on this device."
    property string confirm_label: "Delete"
    property string keep_label: "Keep"
    property real card_y: 560
    signal closed()
    signal confirmed()

    width: Look.window_width
    height: 1680

    TouchArea {
        objectName: "DeleteOutside"
        x: 0; y: 0; width: dialog.width; height: dialog.height
        onClicked: dialog.closed()
    }
    Frame {
        objectName: "DeleteCard"
        x: (dialog.width - 880) / 2; y: dialog.card_y; width: 880; height: 520
        color: Look.paper
        frame_width: 3
        frame_color: Look.ink
        radius: 12

        TouchArea { x: 0; y: 0; width: 880; height: 520 }
        Text {
            objectName: "DeleteQuestion"
            x: 40; y: 48; width: 800
            text: dialog.question
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans Bold", 48)
            color: Look.ink
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Text {
            objectName: "DeleteName"
            x: 40; y: 132; width: 800; height: 108
            text: dialog.name
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 40)
            color: Look.ink
            wrapMode: Text.WordWrap
            elide: Text.ElideRight
        }
        Text {
            objectName: "DeleteWarning"
            x: 40; y: 260; width: 800
            text: dialog.warning
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 27)
            color: Look.muted
            wrapMode: Text.WordWrap
        }
        DialogButton {
            objectName: "DeleteButton"
            x: 40; y: 340
            text: dialog.confirm_label
            filled: true
            onClicked: dialog.confirmed()
        }
        DialogButton {
            objectName: "KeepButton"
            x: 460; y: 340
            text: dialog.keep_label
            onClicked: dialog.closed()
        }
    }
}
