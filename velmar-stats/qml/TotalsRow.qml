// The two totals tiles right of the ring, each with a rule on its left.
import QtQuick
import Velmar.Ui

Rectangle {
    id: row
    required property var values
    required property var labels
    x: 660; y: 590; width: 530; height: 240
    color: "transparent"

    Repeater {
        model: row.values
        FigureTile {
            required property int index
            required property string modelData
            x: 265 * index; y: 0; width: 233; height: 240
            value: modelData
            label: index < row.labels.length ? row.labels[index] : ""
        }
    }
    Repeater {
        model: row.values
        Rectangle {
            required property int index
            x: 265 * index - 16; y: 8; width: 1; height: 200
            color: Look.muted
        }
    }
}
