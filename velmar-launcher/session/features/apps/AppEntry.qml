// AppEntry: one app of the apps page: its tile, its name and a second line
// beside it, two right-hand labels ending at x 1123 (each its natural width
// up to 340, then elided), the three dots, and a rule above every row but
// the first. A tap left of x 993 opens the app (`tapped`), from 993 to 1143
// asks for its menu (`menu_tapped`); nothing past 1143.
//
// The row stands at 319.5 + 242.5 i, half a pixel off every other row: its
// parts are placed at snap(d) = round(row_y + d) - round(row_y), so they
// land on whole pixels of the page.
//
//   tile     (88, snap 43.5), 124 x 164, inverted while it launches
//   title    (232, snap 77.5), 551 x 56, "Noto Serif" 41
//   second   (232, snap 134.5), 551 x 44, "Noto Serif" 28
//   tag      ends at 1123, snap 38.5, x 48, "Noto Serif" 32
//   note     ends at 1123, snap 83.5, x 40, "Noto Sans" 29
//   dots     (1091, snap 152.5)
//   rule     (67, 0), 1076 x 1, the label grey
// The conditional parts reach the component's properties by id across
// their own component's edge, a lookup qmllint does not follow.
// qmllint disable unqualified
import QtQuick
import Velmar.Ui
import Velmar.Session

Rectangle {
    id: entry

    property int index: 0
    property string title: ""
    property string subtitle: ""
    property string tag: ""
    property string note: ""
    property int glyph: 0
    property int launching_index: -1
    property string tile_style: "ink"

    readonly property real row_y: 319.5 + 242.5 * entry.index
    readonly property bool first: entry.index === 0
    readonly property bool highlighted: entry.index === entry.launching_index

    // Halves away from zero.
    function round_away(v) { return v < 0 ? -Math.floor(-v + 0.5) : Math.floor(v + 0.5); }
    function snap(d) { return entry.round_away(entry.row_y + d) - entry.round_away(entry.row_y); }

    signal tapped()
    signal menu_tapped()

    width: WindowSize.width
    height: 242.5
    color: Style.ground

    AppTile {
        objectName: "AppEntryTile"
        x: 88; y: entry.snap(43.5); width: 124; height: 164
        app_kind: entry.glyph
        tile_style: entry.tile_style
        inverted: entry.highlighted
    }
    Text {
        objectName: "AppEntryTitle"
        x: 232; y: entry.snap(77.5); width: 551; height: 56
        text: entry.title
        textFormat: Text.PlainText
        font: Fonts.font("Noto Serif", 41)
        color: Style.ink
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    Text {
        objectName: "AppEntrySubtitle"
        x: 232; y: entry.snap(134.5); width: 551; height: 44
        text: entry.subtitle
        textFormat: Text.PlainText
        font: Fonts.font("Noto Serif", 28)
        color: Style.ink
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    Text {
        id: tag_text

        readonly property real wanted: isNaN(tag_text.implicitWidth) ? 340 : Math.min(tag_text.implicitWidth, 340)

        objectName: "AppEntryTag"
        x: 1123 - tag_text.wanted; y: entry.snap(38.5); width: tag_text.wanted; height: 48
        text: entry.tag
        textFormat: Text.PlainText
        font: Fonts.font("Noto Serif", 32)
        color: Style.ink
        horizontalAlignment: Text.AlignRight
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    Text {
        id: note_text

        readonly property real wanted: isNaN(note_text.implicitWidth) ? 340 : Math.min(note_text.implicitWidth, 340)

        objectName: "AppEntryNote"
        x: 1123 - note_text.wanted; y: entry.snap(83.5); width: note_text.wanted; height: 40
        text: entry.note
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 29)
        color: Style.ink
        horizontalAlignment: Text.AlignRight
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    TintedList {
        objectName: "AppEntryDots"
        x: 1091; y: entry.snap(152.5)
        tint: Style.ink
    }
    TouchArea {
        objectName: "AppEntryOpen"
        x: 0; y: 0; width: 993; height: entry.height
        onClicked: entry.tapped()
    }
    TouchArea {
        objectName: "AppEntryMenu"
        x: 993; y: 0; width: 150; height: entry.height
        onClicked: entry.menu_tapped()
    }
    Loader {
        active: !entry.first
        x: 67; y: 0
        sourceComponent: Rectangle {
            objectName: "AppEntryRule"
            width: 1076; height: 1
            color: Style.muted
        }
    }
}
