// TextField: the session's one-line text entry: a 3-wide ink frame on the
// page's colour, the typed text in "Noto Serif" 40 in an area from 18 +
// `text_inset` to 18 before the right edge, a "Noto Sans" 30 placeholder
// while empty, and for a secret the owner's `mask_text` in place of the
// typed text (the input itself then draws nothing, its selection
// included, and still edits).
//
// The caret stays in view: when it would leave the area the text shifts so
// that it stands 3 inside the right edge, or at the left edge when it moves
// back; text that fits always starts at the area's left edge. A mask wider
// than the area shows its right end, where typing happens.
//
// `open_cursor` is a byte offset into the text's UTF-8 form, as the
// session counts; the field turns it into a character position at the
// start of a character, held within the text, when it takes the focus on
// opening. A tap anywhere on the frame gives the input the focus.
//
// `edited` comes before `text` tells of the change: an owner that passes
// the text on writes it first, then reports the edit.
// Loaded parts reach the page by id across their component's edge, a
// lookup qmllint does not follow.
// qmllint disable unqualified
import QtQuick
import Velmar.Ui
import Velmar.Session

Frame {
    id: field

    property alias text: input.text
    property string placeholder: ""
    property bool masked: false
    property string mask_text: ""
    property real text_inset: 0
    property bool focus_on_open: false
    property int open_cursor: 0
    readonly property alias input_item: input

    signal accepted()
    signal edited()

    readonly property real area_width: field.width - 36 - field.text_inset
    // Measured apart from the input: reading the input's own width lays it
    // out again in the middle of placing it.
    readonly property real input_width: {
        const w = typed_width.advanceWidth;
        return Math.max(field.area_width - 3, isNaN(w) ? 0 : w);
    }
    property real scroll: 0
    readonly property real input_x: Math.min(0, Math.max(field.scroll, field.area_width - field.input_width - 3))

    // The character position of a UTF-8 byte offset into `s`: the start of
    // the character that holds the byte, or the text's end past it.
    function position_of_byte(s, offset) {
        if (offset <= 0)
            return 0;
        let bytes = 0;
        let i = 0;
        while (i < s.length) {
            const code = s.codePointAt(i);
            const width = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
            if (bytes + width > offset)
                return i;
            bytes += width;
            i += code >= 0x10000 ? 2 : 1;
        }
        return s.length;
    }

    // Keeps the caret inside the area.
    function follow_caret() {
        const p = input.cursorRectangle.x;
        if (isNaN(p))
            return;
        if (p + field.scroll < 0)
            field.scroll = -p;
        else if (p + field.scroll > field.area_width - 3)
            field.scroll = field.area_width - p - 3;
    }

    color: Style.ground
    frame_width: 3
    frame_color: Style.ink

    Timer {
        id: caret_follow

        interval: 0
        onTriggered: field.follow_caret()
    }
    TextMetrics {
        id: typed_width

        font: input.font
        text: input.text
    }
    TouchArea {
        objectName: "TextFieldTouch"
        x: 0; y: 0; width: field.width; height: field.height
        onClicked: input.forceActiveFocus()
    }
    Item {
        objectName: "TextFieldArea"
        x: 18 + field.text_inset; y: 0; width: field.area_width; height: field.height
        clip: true

        TextInput {
            id: input

            objectName: "TextFieldInput"
            x: field.input_x; y: 0; width: field.input_width; height: field.height
            font: Fonts.font("Noto Serif", 40)
            // The field shifts the input itself; the input never scrolls.
            autoScroll: false
            horizontalAlignment: TextInput.AlignLeft
            verticalAlignment: TextInput.AlignVCenter
            cursorDelegate: Rectangle {
                objectName: "TextFieldCaret"
                width: 3
                color: field.masked ? "transparent" : Style.ink
                visible: input.activeFocus
            }
            // A secret is not even laid out: nothing of it can be drawn or
            // read back from the input.
            echoMode: field.masked ? TextInput.NoEcho : TextInput.Normal
            color: field.masked ? "#00000000" : Style.ink
            selectionColor: field.masked ? "#00000000" : Style.ink
            selectedTextColor: field.masked ? "#00000000" : Style.ground
            // After the input has been placed: a caret that moves while it is
            // being placed would move it again.
            onCursorRectangleChanged: caret_follow.restart()
            onTextEdited: field.edited()
            onAccepted: field.accepted()
        }
        Loader {
            active: field.masked && field.text !== ""
            sourceComponent: Text {
                readonly property real natural: isNaN(implicitWidth) ? 0 : implicitWidth

                objectName: "TextFieldMask"
                x: Math.min(0, field.area_width - natural); y: 0; width: natural; height: field.height
                text: field.mask_text
                textFormat: Text.PlainText
                font: Fonts.font("Noto Serif", 40)
                color: Style.ink
                verticalAlignment: Text.AlignVCenter
            }
        }
        Loader {
            active: field.text === "" && field.placeholder !== ""
            sourceComponent: Text {
                objectName: "TextFieldPlaceholder"
                x: 0; y: 0; width: field.area_width; height: field.height
                text: field.placeholder
                textFormat: Text.PlainText
                font: Fonts.font("Noto Sans", 30)
                color: Style.ink
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
    }

    Component.onCompleted: {
        if (field.focus_on_open) {
            input.forceActiveFocus();
            input.deselect();
            input.cursorPosition = field.position_of_byte(input.text, field.open_cursor);
        }
    }
}
