// RenameSheet: the shorter one-line entry of a name: a title (by default
// "Rename this folder" or "Rename this file" by `is_folder`), a text field
// that takes the keyboard focus when the sheet is made, with its cursor
// `name_length` bytes into the text, a message line while `message` is not
// empty, "Cancel" (cancelled) and the action button (accepted, also the
// field's Return). `text` is the field's text; its owner ties it to the
// window.
//
// Its interface only: the sheet's own drawing comes with the window's
// sheets; this one draws the panel, the title, the field, the message and
// the two buttons in their places so far.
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
    property int name_length: 0
    property alias cursor_position: sheet.name_length

    signal cancelled()
    signal accepted()

    x: 0
    y: 0
    width: 1264
    height: 1680

    // The cursor's place counts the name's bytes in UTF-8; the field counts
    // characters (UTF-16 units), so the bytes are walked into characters,
    // never past the text's end.
    function cursor_of(text, bytes) {
        let pos = 0, used = 0;
        while (pos < text.length && used < bytes) {
            const c = text.codePointAt(pos);
            used += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
            pos += c >= 0x10000 ? 2 : 1;
        }
        return pos;
    }

    Component.onCompleted: {
        field.cursorPosition = sheet.cursor_of(field.text, Math.max(sheet.name_length, 0));
        field.forceActiveFocus();
    }

    TouchArea {
        objectName: "RenameScrim"
        x: 0; y: 0; width: 1264; height: 1680
    }
    Rectangle {
        objectName: "RenamePanel"
        x: 192; y: 300; width: 880; height: 470
        color: Style.paper
        border.width: 3
        border.color: Style.ink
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
        Rectangle {
            x: 40; y: 140; width: 800; height: 96
            color: Style.paper
            border.width: 2
            border.color: Style.ink

            TextInput {
                id: field
                objectName: "RenameField"
                x: 20; y: 0; width: 760; height: 96
                font: Fonts.font("Noto Sans", 40)
                color: Style.ink
                verticalAlignment: TextInput.AlignVCenter
                clip: true
                onAccepted: sheet.accepted()
            }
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
        Rectangle {
            x: 40; y: 318; width: 380; height: 120
            color: Style.paper
            border.width: 3
            border.color: Style.ink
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
                onClicked: sheet.cancelled()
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
                onClicked: sheet.accepted()
            }
        }
    }
}
