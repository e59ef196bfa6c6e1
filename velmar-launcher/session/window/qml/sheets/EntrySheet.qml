// EntrySheet: asks for one line of text over the whole window: a question,
// the session's text field, which takes the keyboard focus as soon as the
// sheet is made (so the window's keyboard shows), a message line while
// `message` is not empty, "Cancel" and an action button. It keeps nothing
// and decides nothing: `text` is the field's text (its owner ties it to the
// window), Cancel raises cancel, the action button and the field's Return
// raise accept, every edit of the text edited. Taps outside the panel land
// on the sheet and go no further; the keyboard, drawn above it, still
// takes its own.
//
// While `secret` holds the typed characters are never drawn; the field
// shows `echo` in their place.
//
//   panel     (192, 300), 880 x 560, radius 12, 3-wide border; question
//             (40, 44), 800 wide, as tall as its line; field (40, 140, 800,
//             96); message (40, 256, 800, 140), wrapped; Cancel (40, 408)
//             and the action (460, 408), each 380 x 120, radius 8
import QtQuick
import Velmar.Ui
import Velmar.Session

Item {
    id: sheet

    property alias text: field.text
    property string title: "Which town?"
    property string action_label: "Search"
    property string message: ""
    property string echo: ""
    property bool secret: false

    signal cancel()
    signal accept()
    signal edited()

    x: 0
    y: 0
    width: WindowSize.width
    height: 1680

    // Taps outside the panel reach nothing beneath the sheet.
    TouchArea {
        objectName: "EntryScrim"
        x: 0; y: 0; width: WindowSize.width; height: 1680
    }
    Frame {
        objectName: "EntryPanel"
        x: 192; y: 300; width: 880; height: 560
        color: Style.paper
        frame_width: 3
        frame_color: Style.ink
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
        TextField {
            id: field
            objectName: "EntryField"
            x: 40; y: 140; width: 800; height: 96
            focus_on_open: true
            // Typing goes on after what the dialog opens with: the cursor
            // starts at the text's end (the field holds any offset past
            // the end there).
            open_cursor: 2147483647
            masked: sheet.secret
            mask_text: sheet.echo
            onEdited: sheet.edited()
            onAccepted: sheet.accept()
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
        Frame {
            x: 40; y: 408; width: 380; height: 120
            color: Style.paper
            frame_width: 3
            frame_color: Style.ink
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
                onClicked: sheet.cancel()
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
                onClicked: sheet.accept()
            }
        }
    }
}
