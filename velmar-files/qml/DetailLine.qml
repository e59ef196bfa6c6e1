// DetailLine: one fact of the Details page, 150 high at 353 + 150 i: a
// small grey label over a larger value that wraps and is never elided, a
// divider along its bottom edge.
import QtQuick
import Velmar.Ui

Rectangle {
    id: line

    required property int index
    required property string label
    required property string value

    x: 0
    y: 353 + 150 * index
    width: Look.window_width
    height: 150
    color: Look.paper

    Text {
        objectName: "DetailLabel"
        x: 64; y: 20; width: 1136; height: 40
        text: line.label
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 27)
        color: Look.muted
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    Text {
        objectName: "DetailValue"
        x: 64; y: 62; width: 1136; height: 80
        text: line.value
        textFormat: Text.PlainText
        font: Fonts.font("Noto Serif", 42)
        color: Look.ink
        wrapMode: Text.WordWrap
        clip: true
    }
    Rectangle {
        x: 64; y: 149; width: 1136; height: 1
        color: Look.rule
    }
}
