// AnnotRowItem: one highlight, note or bookmark of the annotation list in
// its 318-high slot: an optional chapter band, the glyph of its kind, the
// date, the quoted passage on a grey strip over a rule, and the note. A tap
// on the body (not the band) asks the reader to go to it.
import QtQuick
import Velmar.Ui
import Velmar.Reader

Item {
    id: row

    required property WindowModel win
    property int row_index: 0
    property string chapter: ""
    property string when: ""
    property string note: ""
    property string passage: ""
    property int kind: 0

    readonly property color ink: Appearance.dark_mode ? "#FFFFFF" : "#000000"
    readonly property real body_top: row.chapter === "" ? 0 : 60

    x: 0
    y: row.win.annot_list_y - 25 + 318 * row.row_index
    width: row.win.surface_width
    height: row.chapter === "" ? 258 : 318

    Loader {
        active: row.chapter !== ""
        sourceComponent: Rectangle {
            objectName: "AnnotChapterBand"
            x: row.win.annot_chapter_x - 25
            y: 0
            width: row.win.annot_chapter_width
            height: 60
            color: "#FFEEEEEE"

            Text {
                objectName: "AnnotChapterText"
                x: 27
                y: 8.7
                width: row.win.annot_chapter_width - 54
                text: row.chapter
                textFormat: Text.PlainText
                font: Fonts.font("Noto Sans", 29)
                color: row.ink
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.NoWrap
                elide: Text.ElideRight
            }
        }
    }
    Item {
        objectName: "AnnotGlyphBox"
        x: 115
        y: row.body_top + 33
        width: 56
        height: 56

        Loader {
            active: row.kind === 0
            sourceComponent: IcAnnotHighlight { objectName: "AnnotGlyphHighlight"; size: 56; color: row.ink }
        }
        Loader {
            active: row.kind === 1
            sourceComponent: IcAnnotNote { objectName: "AnnotGlyphNote"; size: 56; color: row.ink }
        }
        Loader {
            active: row.kind === 2
            sourceComponent: IcAnnotBookmark { objectName: "AnnotGlyphBookmark"; size: 56; color: row.ink }
        }
    }
    Text {
        objectName: "AnnotDate"
        x: 192
        y: row.body_top + 39.7
        width: 400
        text: row.when
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 29)
        color: row.ink
        horizontalAlignment: Text.AlignLeft
        wrapMode: Text.NoWrap
        elide: Text.ElideRight
    }
    Loader {
        active: row.passage !== ""
        sourceComponent: Rectangle {
            objectName: "AnnotPassageStrip"
            x: row.win.annot_text_x - 25
            y: row.body_top + 111
            width: row.win.annot_text_width
            height: 40
            color: "#FFC6C6C6"

            Text {
                id: passage
                objectName: "AnnotPassage"
                x: 2
                y: (40 - passage.height) / 2
                width: row.win.annot_text_width - 12
                text: row.passage
                textFormat: Text.PlainText
                font: Fonts.font("Noto Sans", 30)
                color: row.ink
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.NoWrap
                elide: Text.ElideRight
            }
        }
    }
    Loader {
        active: row.passage !== ""
        sourceComponent: Rectangle {
            objectName: "AnnotPassageRule"
            x: row.win.annot_text_x - 25
            y: row.body_top + 151
            width: row.win.annot_text_width
            height: 1
            color: row.ink
        }
    }
    Loader {
        active: row.note !== ""
        sourceComponent: Text {
            objectName: "AnnotNote"
            x: 119
            y: row.body_top + 187
            width: row.win.annot_text_width - 2
            text: row.note
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 30)
            color: row.ink
            horizontalAlignment: Text.AlignLeft
            wrapMode: Text.WordWrap
        }
    }
    TouchArea {
        objectName: "AnnotRowArea"
        x: 0
        y: row.body_top
        width: row.width
        height: row.height - row.body_top
        onClicked: row.win.raise.annot_picked(row.row_index)
    }
}
