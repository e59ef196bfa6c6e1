// NoteText: the grey explanatory paragraphs a setup or settings page puts
// under its rows: one paragraph per entry of `paragraphs`, Noto Sans 30,
// word-wrapped to `width` and never cut, stacked from the top so that the
// first lines of one-line paragraphs follow each other 42 apart whatever
// the font's line height: the gap between two paragraphs is 42 less one
// line (measured on "Ag"), never below 0. The block is as high as its
// paragraphs and the gaps between them (0 with none); a page that puts more
// under it reads its `height`. It takes no touches and keeps nothing.
//
// Other names: `lines` (some pages' name for the paragraphs) is
// `paragraphs`.
// The paragraphs reach the block's members by id across their own
// component's edge, a lookup qmllint does not follow.
// qmllint disable unqualified
import QtQuick
import Velmar.Ui
import Velmar.Session

Item {
    id: note

    property var paragraphs: []
    // One line of paragraph text, measured on a sample nobody sees.
    readonly property real line_height: sample.implicitHeight
    readonly property real gap: {
        const g = 42 - line_height;
        return isNaN(g) ? 0 : Math.max(0, g);
    }

    x: 64
    y: 0
    width: 1136
    height: column.implicitHeight

    Column {
        id: column

        objectName: "NoteColumn"
        x: 0
        y: 0
        width: note.width
        spacing: note.gap

        Repeater {
            model: note.paragraphs
            Text {
                objectName: "NoteParagraph"
                required property string modelData
                x: 0
                width: note.width
                text: modelData
                textFormat: Text.PlainText
                font: Fonts.font("Noto Sans", 30)
                color: Style.muted
                horizontalAlignment: Text.AlignLeft
                verticalAlignment: Text.AlignTop
                wrapMode: Text.WordWrap
            }
        }
    }
    // Clipped to nothing: measured, never drawn.
    Item {
        x: 0
        y: 0
        width: 0
        height: 0
        clip: true
        Text {
            id: sample
            objectName: "NoteSample"
            text: "Ag"
            font: Fonts.font("Noto Sans", 30)
        }
    }
}
