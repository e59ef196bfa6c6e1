// NameField: the one-line text field of the name sheet: a framed box whose
// text scrolls sideways inside a clip so the caret stays in sight. Created
// with `focus_on_open`, it takes the focus and puts the caret at `anchor`,
// a UTF-8 byte offset into the text turned into the text's own position.
import QtQuick
import Velmar.Ui

Item {
    id: field

    property alias text: input.text
    property bool focus_on_open: false
    property int anchor: 0
    property real scroll: 0
    readonly property real text_natural_width: input.implicitWidth
    readonly property real text_x: Math.min(0, Math.max(width - 36 - input.width - 3, scroll))
    signal accepted()
    signal edited()

    // The position in the text of a byte offset into its UTF-8 form.
    function position_of(bytes) {
        const t = input.text;
        let used = 0;
        let i = 0;
        while (i < t.length && used < bytes) {
            const c = t.codePointAt(i);
            used += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
            i += c >= 0x10000 ? 2 : 1;
        }
        return i;
    }

    Frame {
        x: 0; y: 0; width: field.width; height: field.height
        color: Look.paper
        frame_width: 3
        frame_color: Look.ink
    }
    TouchArea {
        x: 0; y: 0; width: field.width; height: field.height
        onClicked: input.forceActiveFocus()
    }
    Item {
        x: 18; y: 0; width: field.width - 36; height: field.height
        Item {
            x: 0; y: 0; width: field.width - 36; height: field.height
            clip: true
            TextInput {
                id: input
                objectName: "NameInput"
                x: field.text_x; y: 0
                width: Math.max(field.width - 39, field.text_natural_width)
                height: field.height
                font: Fonts.font("Noto Serif", 40)
                color: Look.ink
                selectionColor: Look.ink
                selectedTextColor: Look.paper
                verticalAlignment: TextInput.AlignVCenter
                cursorDelegate: Rectangle { width: 3; color: Look.ink }
                onAccepted: field.accepted()
                onTextEdited: field.edited()
                onCursorRectangleChanged: {
                    const cx = cursorRectangle.x;
                    if (cx + field.scroll < 0) field.scroll = -cx;
                    else if (cx + field.scroll > field.width - 36 - 3) field.scroll = field.width - 36 - cx - 3;
                }
            }
        }
    }
    Component.onCompleted: {
        if (!focus_on_open) return;
        input.forceActiveFocus();
        const at = position_of(anchor);
        input.select(at, at);
    }
}
