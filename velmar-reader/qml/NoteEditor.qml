// NoteEditor: writing the note of an annotation. A grey scrim, a bordered
// panel with the book's title, the heading, a rule, the passage and a box
// with the note typed so far, ended by a drawn caret "|" (the panel is
// e-ink: no blinking cursor, no selection). The on-screen keyboard is drawn
// over it; the close button leaves without saving.
//
// The reader owns the note: taps on the on-screen keyboard reach it through
// `key_tapped`. Keys typed on a hardware keyboard arrive as the host's key
// events; the editor holds the focus while it is open and applies them to
// `note_text` itself, which the reader reads back like the editor's other
// window state.
import QtQuick
import Velmar.Ui
import Velmar.Reader

Rectangle {
    id: editor

    required property WindowModel win

    readonly property real view_width: editor.win.surface_width
    readonly property real view_height: editor.win.surface_height
    readonly property real col_x: editor.win.note_editor_x
    readonly property real col_width: editor.win.note_editor_width
    readonly property color ink: Appearance.dark_mode ? "#FFFFFF" : "#000000"
    readonly property color paper: Appearance.dark_mode ? "#000000" : "#FFFFFF"

    signal close_editor()
    onClose_editor: editor.win.raise.note_closed()

    x: 0
    y: 0
    width: editor.view_width
    height: editor.view_height
    color: "#4D4D4D"

    focus: true
    Component.onCompleted: editor.forceActiveFocus()

    Keys.onPressed: (event) => {
        const text = editor.win.note_text;
        if (event.key === Qt.Key_Backspace) {
            // One character back, never half of a surrogate pair.
            const cut = text.length >= 2 && text.charCodeAt(text.length - 1) >= 0xDC00
                        && text.charCodeAt(text.length - 1) <= 0xDFFF ? 2 : 1;
            if (text.length > 0)
                editor.win.note_text = text.substring(0, Math.max(text.length - cut, 0));
            event.accepted = true;
        } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            editor.win.note_text = text + "\n";
            event.accepted = true;
        } else if (event.text !== "" && (event.modifiers & Qt.ControlModifier) === 0
                   && event.text.charCodeAt(0) >= 0x20 && event.text.charCodeAt(0) !== 0x7F) {
            editor.win.note_text = text + event.text;
            event.accepted = true;
        }
    }

    // Nothing on the editor reaches the page or the bars beneath.
    TouchArea {
        objectName: "NoteScrimSink"
        x: 0
        y: 0
        width: editor.view_width
        height: editor.view_height
    }

    Rectangle {
        id: panel
        objectName: "NotePanel"
        x: 25
        y: 25
        width: editor.view_width - 50
        height: editor.view_height - 50
        color: editor.paper
        border.width: 1
        border.color: editor.ink
        clip: true

        TouchArea {
            x: 0
            y: 0
            width: panel.width
            height: panel.height
        }

        Text {
            objectName: "NoteHeader"
            x: 0
            y: 37.4
            width: editor.view_width - 50
            text: editor.win.sheet_title
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 29)
            color: editor.ink
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            maximumLineCount: 1
        }

        Text {
            objectName: "NoteHeading"
            x: editor.col_x - 3
            y: 179.7
            width: editor.col_width - 44
            text: editor.win.note_heading
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 60)
            color: editor.ink
            elide: Text.ElideRight
            maximumLineCount: 1
        }

        Rectangle {
            objectName: "NoteRule"
            x: editor.col_x - 25
            y: 277
            width: editor.col_width
            height: 1
            color: editor.ink
        }

        Text {
            objectName: "NoteQuote"
            x: editor.col_x + 1
            y: 296.2
            width: editor.col_width - 52
            text: editor.win.note_quote
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 36)
            color: editor.ink
            elide: Text.ElideRight
            maximumLineCount: 1
        }

        Rectangle {
            id: box
            objectName: "NoteBox"
            x: editor.col_x - 25
            y: editor.win.note_box_y - 25
            width: editor.col_width
            height: editor.win.note_box_height
            color: editor.paper
            border.width: 2
            border.color: editor.ink
            clip: true

            // No scrolling: a long note runs past the box's foot and the
            // caret, always at its end, is then out of sight.
            Text {
                objectName: "NoteText"
                x: 26
                y: 26
                width: editor.col_width - 52
                height: editor.win.note_box_height - 52
                text: editor.win.note_text + "|"
                textFormat: Text.PlainText
                font: Fonts.font("Noto Sans", 36)
                color: editor.ink
                verticalAlignment: Text.AlignTop
                wrapMode: Text.WordWrap
            }
        }
    }

    Item {
        objectName: "NoteClose"
        x: editor.view_width - 132
        y: 31
        width: 100
        height: 100

        PathGlyph {
            x: 35
            y: 35
            width: 30
            height: 30
            view_width: 30
            view_height: 30
            fit: PathGlyph.Whole
            stroke_width: 2
            stroke_color: editor.ink
            path: "M 1,1 L 29,29 M 29,1 L 1,29"
        }

        TouchArea {
            x: 0
            y: 0
            width: 100
            height: 100
            onClicked: editor.close_editor()
        }
    }
}
