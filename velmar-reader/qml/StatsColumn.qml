// StatsColumn: one of the three figures of the open book on the statistics
// page (by `index`: hours of reading, minutes per session, pages per
// minute), a large figure over its caption, in the card's coordinates; the
// second and third carry a grey rule at their left edge. No touches.
import QtQuick
import Velmar.Ui
import Velmar.Reader

Item {
    id: column

    required property WindowModel win
    required property int index

    readonly property color ink: Appearance.dark_mode ? "#FFFFFF" : "#000000"

    x: 47 + 373 * column.index
    y: 475
    width: 373
    height: 210

    Text {
        objectName: "StatsFigure"
        x: 24
        y: 20
        width: 325
        text: column.index === 0 ? column.win.stats_hours
            : column.index === 1 ? column.win.stats_minutes_per_session
            : column.win.stats_pages_per_minute
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 64)
        elide: Text.ElideRight
        color: column.ink
    }
    Text {
        objectName: "StatsCaption"
        x: 24
        y: 100
        width: 325
        text: column.index === 0 ? "Hours of reading"
            : column.index === 1 ? "Avg. minutes per session"
            : "Avg. pages per minute"
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 29)
        wrapMode: Text.WordWrap
        color: column.ink
    }
    Loader {
        active: column.index > 0
        sourceComponent: Rectangle {
            objectName: "StatsColumnRule"
            x: 0
            y: 10
            width: 1
            height: 190
            color: "#AAAAAA"
        }
    }
}
