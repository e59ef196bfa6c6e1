// The three overview tiles, each but the first with a grey rule on its left.
import QtQuick
import Velmar.Ui

Rectangle {
    id: row
    required property var values
    required property var labels
    x: 64; y: 260; width: 1136; height: 210
    color: "transparent"

    Repeater {
        model: row.values
        FigureTile {
            required property int index
            required property string modelData
            x: 378 * index; y: 0; width: 346; height: 210
            value: modelData
            label: index < row.labels.length ? row.labels[index] : ""
        }
    }
    Repeater {
        model: row.values
        Rectangle {
            required property int index
            x: 378 * index - 16; y: 8; width: index >= 1 ? 1 : 0; height: 170
            color: Look.muted
        }
    }
}
