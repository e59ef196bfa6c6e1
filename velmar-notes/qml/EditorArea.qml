// EditorArea: the note's body being edited, from text_top down to 160 px
// above the keyboard's top (at least 100 high), W - 128 wide at x 64. The
// text lives in `body`: a new body replaces the field's text; every edit
// the user makes (typing, undo, a paste) is reported with the new text,
// while a body set from outside is not. The field takes the keyboard
// focus when it is made. The text scrolls inside its clip so that the
// caret is never above the area nor in its last 64 px. The owner writes
// each reported text back into `body`.
import QtQuick
import Velmar.Ui

Rectangle {
    id: area

    property real window_width: Look.window_width
    property real text_top: 247
    property real keyboard_top: 920
    property string body: ""
    property string paste_text: ""
    property int paste_count: 0
    readonly property alias selection: edit.selectedText
    signal edited(string text)

    // The scroll value: 0 or less, the text's shift upwards.
    property real scroll: 0
    readonly property real h: {
        const d = area.keyboard_top - area.text_top - 160;
        return isNaN(d) ? 100 : Math.max(100, d);
    }
    readonly property real t: Math.max(area.h, edit.implicitHeight)

    x: 64
    y: area.text_top
    width: area.window_width - 128
    height: area.h
    color: Look.paper

    function keep_caret(c) {
        if (c + area.scroll < 0) area.scroll = -c;
        else if (c + area.scroll > area.h - 64) area.scroll = area.h - c - 64;
    }
    function load() {
        if (edit.text !== area.body) edit.text = area.body;
    }
    onBodyChanged: area.load()
    onPaste_countChanged: {
        if (edit.selectionStart !== edit.selectionEnd) edit.remove(edit.selectionStart, edit.selectionEnd);
        edit.insert(edit.cursorPosition, area.paste_text);
    }

    Item {
        objectName: "EditorClip"
        x: 0; y: 0; width: area.width; height: area.h
        clip: true

        TextEdit {
            id: edit
            objectName: "EditorText"
            x: 0
            y: Math.min(0, Math.max(area.h - area.t, area.scroll))
            width: area.width
            height: area.t
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.Wrap
            font: Fonts.font("Noto Serif", 40)
            color: Look.ink
            selectionColor: Look.ink
            selectedTextColor: Look.paper
            selectByMouse: false
            cursorDelegate: Rectangle { width: 3; color: Look.ink }
            // A body from outside is already the field's text when it
            // lands, so only the user's edits differ from it.
            onTextChanged: if (edit.text !== area.body) area.edited(edit.text)
            onCursorRectangleChanged: area.keep_caret(edit.cursorRectangle.y)
            Component.onCompleted: {
                area.load();
                edit.cursorPosition = 0;
                edit.forceActiveFocus();
            }
        }
    }
}
