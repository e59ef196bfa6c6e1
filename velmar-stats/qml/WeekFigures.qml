// The three week figures, compact, in one column right of the chart.
import QtQuick

Rectangle {
    id: column
    required property var values
    required property var labels
    x: 700; y: 922; width: 500; height: 234
    color: "transparent"

    Repeater {
        model: column.values
        FigureTile {
            required property int index
            required property string modelData
            x: 0; y: 78 * index; width: 500; height: 78
            compact: true
            value: modelData
            label: index < column.labels.length ? column.labels[index] : ""
        }
    }
}
