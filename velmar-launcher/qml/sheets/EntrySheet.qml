// EntrySheet: asks for one line of text over the whole window: a question,
// a text field that takes the keyboard focus as soon as the sheet is made
// (so the window's keyboard shows), a message line while `message` is not
// empty, "Cancel" and an action button. It keeps nothing and decides
// nothing: `text` is the field's text (its owner ties it to the window),
// Cancel raises cancelled, the action button and the field's Return raise
// accepted, every edit of the text edited.
//
// While `secret` holds the typed characters are never drawn; the field
// shows `masked_text` in their place.
//
// Its interface only: the sheet's own drawing comes with the window's
// sheets; this one draws the panel, the question, the field, the message
// and the two buttons in their places so far.
//
//   panel     (192, 300), 880 x 560; question (40, 44), 800 wide; field
//             (40, 140, 800, 96); message (40, 256, 800, 140); Cancel
//             (40, 408) and the action (460, 408), each 380 x 120
import QtQuick
import Velmar.Ui
import Velmar.Session

Item {
    id: sheet

    property alias text: field.text
    property string title: "Which town?"
    property string action_label: "Search"
    property string message: ""
    property string masked_text: ""
    property bool secret: false

    signal cancelled()
    signal accepted()
    signal edited()

    x: 0
    y: 0
    width: 1264
    height: 1680

    Component.onCompleted: field.forceActiveFocus()

    // Taps outside the panel reach nothing beneath the sheet.
    TouchArea {
        objectName: "EntryScrim"
        x: 0; y: 0; width: 1264; height: 1680
    }
    Rectangle {
        objectName: "EntryPanel"
        x: 192; y: 300; width: 880; height: 560
        color: Style.paper
        border.width: 3
        border.color: Style.ink
        radius: 12

        TouchArea {
            x: 0; y: 0; width: 880; height: 560
        }
        Text {
            objectName: "EntryTitle"
            x: 40; y: 44; width: 800; height: implicitHeight
            text: sheet.title
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans Bold", 48)
            color: Style.ink
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Rectangle {
            x: 40; y: 140; width: 800; height: 96
            color: Style.paper
            border.width: 2
            border.color: Style.ink

            TextInput {
                id: field
                objectName: "EntryField"
                x: 20; y: 0; width: 760; height: 96
                font: Fonts.font("Noto Sans", 40)
                color: Style.ink
                verticalAlignment: TextInput.AlignVCenter
                clip: true
                // A secret is never drawn, not even for a moment.
                echoMode: sheet.secret ? TextInput.NoEcho : TextInput.Normal
                onTextEdited: sheet.edited()
                onAccepted: sheet.accepted()
            }
            Text {
                objectName: "EntryMask"
                visible: sheet.secret
                x: 20; y: 0; width: 760; height: 96
                text: sheet.masked_text
                textFormat: Text.PlainText
                font: Fonts.font("Noto Sans", 40)
                color: Style.ink
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        Text {
            objectName: "EntryMessage"
            visible: sheet.message !== ""
            x: 40; y: 256; width: 800; height: 140
            text: sheet.message
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 27)
            color: Style.ink
            wrapMode: Text.WordWrap
            elide: Text.ElideRight
        }
        Rectangle {
            x: 40; y: 408; width: 380; height: 120
            color: Style.paper
            border.width: 3
            border.color: Style.ink
            radius: 8

            Text {
                objectName: "EntryCancelLabel"
                x: 0; y: 0; width: 380; height: 120
                text: "Cancel"
                textFormat: Text.PlainText
                font: Fonts.font("Noto Sans", 36)
                color: Style.ink
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            TouchArea {
                objectName: "EntryCancelArea"
                x: 0; y: 0; width: 380; height: 120
                onClicked: sheet.cancelled()
            }
        }
        Rectangle {
            x: 460; y: 408; width: 380; height: 120
            color: Style.ink
            radius: 8

            Text {
                objectName: "EntryActionLabel"
                x: 0; y: 0; width: 380; height: 120
                text: sheet.action_label
                textFormat: Text.PlainText
                font: Fonts.font("Noto Sans", 36)
                color: Style.paper
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            TouchArea {
                objectName: "EntryActionArea"
                x: 0; y: 0; width: 380; height: 120
                onClicked: sheet.accepted()
            }
        }
    }
}
