// RenameDialog: the card that asks for a file name or a note title, 880 x
// 470 centred across the layer at card_y: the heading in bold, a one-line
// field (800 x 96, 3 px frame) holding `text`, the message line under it
// while there is one, "Cancel" (framed) and the confirm button (filled).
// The confirm button and Enter in the field report `confirm` with the
// field's text; "Cancel" reports `cancel`. Taps outside the card and
// on its blank parts do nothing.
//
// The field takes the keyboard focus when the card is made, with the caret
// at `cursor_position`, a byte offset into the UTF-8 text (past the end: at the end)
// and nothing selected. Its 764 px window scrolls by `scroll_offset` (s) so that the caret
// stays inside: the text box is max(761, the text's width) wide and stands
// at min(0, max(761 - that width, s)).
import QtQuick
import Velmar.Ui

Item {
    id: d
    property string title: "Rename this file"
    property string confirm_label: "Rename"
    property string text: ""
    property string message: ""
    property int cursor_position: 0
    property real card_y: 300
    property bool focus_on_open: false
    readonly property alias field: field
    signal cancel()
    signal confirm(string text)

    width: Look.window_width
    height: 1680

    // The UTF-16 index of a UTF-8 byte offset into `s`.
    function index_of_byte(s, bytes) {
        let b = 0
        let i = 0
        while (i < s.length && b < bytes) {
            const c = s.codePointAt(i)
            b += c < 0x80 ? 1 : (c < 0x800 ? 2 : (c < 0x10000 ? 3 : 4))
            i += c > 0xffff ? 2 : 1
        }
        return i
    }

    TouchArea { objectName: "RenameOutside"; x: 0; y: 0; width: d.width; height: d.height }
    Rectangle {
        objectName: "RenameCard"
        x: (d.width - 880) / 2; y: d.card_y; width: 880; height: 470
        color: Look.paper
        border.width: 3
        border.color: Look.ink
        radius: 12

        TouchArea { x: 0; y: 0; width: 880; height: 470 }
        Text {
            objectName: "RenameHeading"
            x: 40; y: 44; width: 800
            height: Math.max(implicitHeight, 0)
            text: d.title
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans Bold", 48)
            color: Look.ink
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Rectangle {
            objectName: "RenameFieldBox"
            x: 40; y: 140; width: 800; height: 96
            color: Look.paper
            border.width: 3
            border.color: Look.ink

            TouchArea {
                x: 0; y: 0; width: 800; height: 96
                onClicked: field.forceActiveFocus()
            }
            Item {
                x: 18; y: 0; width: 764; height: 96
                clip: true
                TextInput {
                    id: field
                    objectName: "RenameField"
                    property real scroll_offset: 0
                    x: Math.min(0, Math.max(761 - field.width, field.scroll_offset))
                    y: 0
                    width: Math.max(761, field.contentWidth)
                    height: 96
                    text: d.text
                    font: Fonts.font("Noto Serif", 40)
                    color: Look.ink
                    selectionColor: Look.ink
                    selectedTextColor: Look.paper
                    verticalAlignment: TextInput.AlignVCenter
                    selectByMouse: false
                    cursorDelegate: Rectangle { width: 3; color: Look.ink }
                    onCursorRectangleChanged: {
                        const c = field.cursorRectangle.x
                        if (c + field.scroll_offset < 0) field.scroll_offset = -c
                        else if (c + field.scroll_offset > 761) field.scroll_offset = 761 - c
                    }
                    onAccepted: d.confirm(field.text)
                }
            }
        }
        Loader {
            active: d.message !== ""
            x: 40; y: 256
            sourceComponent: Text {
                objectName: "RenameMessage"
                width: 800; height: 52
                text: d.message
                textFormat: Text.PlainText
                font: Fonts.font("Noto Sans", 27)
                color: Look.ink
                wrapMode: Text.WordWrap
                elide: Text.ElideRight
            }
        }
        DialogButton {
            objectName: "CancelButton"
            x: 40; y: 318
            text: "Cancel"
            onClicked: d.cancel()
        }
        DialogButton {
            objectName: "ConfirmButton"
            x: 460; y: 318
            text: d.confirm_label
            filled: true
            onClicked: d.confirm(field.text)
        }
    }

    Component.onCompleted: {
        if (!d.focus_on_open) return
        field.forceActiveFocus()
        field.cursorPosition = d.index_of_byte(field.text, d.cursor_position)
    }
}
