// StatsTile: one of the two library figures on the statistics page (by
// `index`: books finished, total hours of reading), a large figure over its
// caption beside the chart, in the card's coordinates, with a grey rule at
// its left edge. No touches.
import QtQuick
import Velmar.Ui
import Velmar.Reader

Item {
    id: tile

    required property WindowModel win
    required property int index

    readonly property color ink: Appearance.dark_mode ? "#FFFFFF" : "#000000"

    x: 635 + 265 * tile.index
    y: 835
    width: 265
    height: 240

    Text {
        objectName: "StatsFigure"
        x: 24
        y: 20
        width: 217
        text: tile.index === 0 ? tile.win.stats_books_finished : tile.win.stats_total_hours
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 64)
        elide: Text.ElideRight
        color: tile.ink
    }
    Text {
        objectName: "StatsCaption"
        x: 24
        y: 100
        width: 217
        text: tile.index === 0 ? "Books finished" : "Total hours of reading"
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 29)
        wrapMode: Text.WordWrap
        color: tile.ink
    }
    Rectangle {
        objectName: "StatsTileRule"
        x: 0
        y: 10
        width: 1
        height: 220
        color: "#AAAAAA"
    }
}
