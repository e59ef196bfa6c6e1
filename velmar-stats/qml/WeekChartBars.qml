// The last seven days as bars standing on one baseline, today's in ink.
import QtQuick
import Velmar.Ui

Rectangle {
    id: chart
    required property var bars
    x: 64; y: 940; width: 588; height: 160
    color: "transparent"

    Repeater {
        model: chart.bars
        Rectangle {
            required property int index
            required property real level
            required property bool today
            readonly property real h: isNaN(level) ? 6 : Math.max(6, level * 160)
            x: 84 * index; y: 160 - h; width: 56; height: h
            color: today ? Look.ink : Look.rule
        }
    }
}
