// BookListRow: one book of the library's list: its cover, title and author
// at the left, its progress and file facts right-aligned at x 1123, the
// three dots of its menu, and a rule above every row but the page's first.
// A tap left of x 993 asks to open the book (`tapped`); a tap on the strip
// from 993 to 1143 asks for its menu (`menu_tapped`); past 1143 nothing.
//
// The rows are 242.5 apart, so a row's top may fall on a half pixel: the
// row stands at round(top) and each part at round(top + d) - round(top),
// so every part lands on a whole pixel of the page (halves away from 0).
//
//   cover     (88, d 43.5), 124 x 164, fitted whole (ThumbFrame)
//   title     (232, d 77.5), 551 x 56, "Noto Serif" 41
//   author    (232, d 134.5), 551 x 44, "Noto Serif" 28
//   progress  right edge 1123, d 38.5, at most 340 x 48, "Noto Serif" 32
//   facts     right edge 1123, d 83.5, at most 340 x 40, "Noto Sans" 29
//   dots      (1091, d 152.5)
//   rule      (67, 0), 1076 x 1, the rule grey
//
// The unrounded top is `row_top` (an Item's `top` is its anchor line).
// Where a row record names the progress `count` and the facts `detail`,
// they are `progress` and `facts` here. Titles, authors and facts come from
// the books: they are never read as markup.
import QtQuick
import Velmar.Ui
import Velmar.Session

Item {
    id: row

    property int index: 0
    property bool is_first: false
    property string title: ""
    property string subtitle: ""
    property string progress: ""
    property string facts: ""
    property var cover
    property bool has_cover: true
    readonly property real row_top: 319.5 + 242.5 * row.index

    signal tapped()
    signal menu_tapped()

    function whole(v: real): real {
        return v < 0 ? -Math.round(-v) : Math.round(v);
    }
    function snap(d: real): real {
        return row.whole(row.row_top + d) - row.whole(row.row_top);
    }

    Rectangle {
        objectName: "BookRowBody"
        width: row.width
        height: row.height
        color: Style.ground

        ThumbFrame {
            objectName: "BookRowCover"
            x: 88
            y: row.snap(43.5)
            width: 124
            height: 164
            cover: row.cover
            has_cover: row.has_cover
            fill_cover: false
        }
        Text {
            objectName: "BookRowTitle"
            x: 232; y: row.snap(77.5); width: 551; height: 56
            text: row.title
            textFormat: Text.PlainText
            font: Fonts.font("Noto Serif", 41)
            color: Style.ink
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Text {
            objectName: "BookRowAuthor"
            x: 232; y: row.snap(134.5); width: 551; height: 44
            text: row.subtitle
            textFormat: Text.PlainText
            font: Fonts.font("Noto Serif", 28)
            color: Style.ink
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Text {
            id: progress_text
            objectName: "BookRowProgress"
            readonly property real fit: isNaN(implicitWidth) ? 340 : Math.min(implicitWidth, 340)
            x: 1123 - fit; y: row.snap(38.5); width: fit; height: 48
            text: row.progress
            textFormat: Text.PlainText
            font: Fonts.font("Noto Serif", 32)
            color: Style.ink
            horizontalAlignment: Text.AlignRight
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Text {
            objectName: "BookRowFacts"
            readonly property real fit: isNaN(implicitWidth) ? 340 : Math.min(implicitWidth, 340)
            x: 1123 - fit; y: row.snap(83.5); width: fit; height: 40
            text: row.facts
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 29)
            color: Style.ink
            horizontalAlignment: Text.AlignRight
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        TintedList {
            objectName: "BookRowDots"
            x: 1091
            y: row.snap(152.5)
            tint: Style.ink
        }
        TouchArea {
            objectName: "BookRowOpen"
            x: 0; y: 0; width: 993; height: row.height
            onClicked: row.tapped()
        }
        TouchArea {
            objectName: "BookRowMenu"
            x: 993; y: 0; width: 150; height: row.height
            onClicked: row.menu_tapped()
        }
        Loader {
            active: !row.is_first
            sourceComponent: Rectangle {
                objectName: "BookRowRule"
                x: 67; y: 0; width: 1076; height: 1
                color: Style.muted
            }
        }
    }
}
