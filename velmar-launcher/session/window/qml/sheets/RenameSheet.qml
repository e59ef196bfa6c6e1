// RenameSheet: the shorter one-line entry of a name: a title (by default
// "Rename this folder" or "Rename this file" by `is_folder`), the session's
// text field, which takes the keyboard focus when the sheet is made, with
// its cursor `cursor_position` bytes into the text, a message line while
// `message` is not empty, "Cancel" (cancel) and the action button (accept,
// also the field's Return). `text` is the field's text; its owner ties it
// to the window.
//
// The cursor's place counts the name's UTF-8 bytes, as the session does;
// the field turns it into a character position at a character's start,
// within the text (a negative count is the start, one past the end the
// end).
//
//   panel  (192, 300), 880 x 470; title (40, 44); field (40, 140, 800, 96);
//          message (40, 256, 800, 52); Cancel (40, 318), action (460, 318)
import QtQuick
import Velmar.Ui
import Velmar.Session

Item {
    id: sheet

    property alias text: field.text
    property bool is_folder: false
    property string title: sheet.is_folder ? "Rename this folder" : "Rename this file"
    property string action_label: "Rename"
    property string message: ""
    property int cursor_position: 0

    signal cancel()
    signal accept()

    x: 0
    y: 0
    width: WindowSize.width
    height: 1680

    TouchArea {
        objectName: "RenameScrim"
        x: 0; y: 0; width: WindowSize.width; height: 1680
    }
    Frame {
        objectName: "RenamePanel"
        x: 192; y: 300; width: 880; height: 470
        color: Style.paper
        frame_width: 3
        frame_color: Style.ink
        radius: 12

        TouchArea {
            x: 0; y: 0; width: 880; height: 470
        }
        Text {
            objectName: "RenameTitle"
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
            objectName: "RenameField"
            x: 40; y: 140; width: 800; height: 96
            focus_on_open: true
            open_cursor: sheet.cursor_position
            onAccepted: sheet.accept()
        }
        Text {
            objectName: "RenameMessage"
            visible: sheet.message !== ""
            x: 40; y: 256; width: 800; height: 52
            text: sheet.message
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 27)
            color: Style.ink
            wrapMode: Text.WordWrap
            elide: Text.ElideRight
        }
        Frame {
            x: 40; y: 318; width: 380; height: 120
            color: Style.paper
            frame_width: 3
            frame_color: Style.ink
            radius: 8

            Text {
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
                objectName: "RenameCancelArea"
                x: 0; y: 0; width: 380; height: 120
                onClicked: sheet.cancel()
            }
        }
        Rectangle {
            x: 460; y: 318; width: 380; height: 120
            color: Style.ink
            radius: 8

            Text {
                objectName: "RenameActionLabel"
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
                objectName: "RenameActionArea"
                x: 0; y: 0; width: 380; height: 120
                onClicked: sheet.accept()
            }
        }
    }
}
