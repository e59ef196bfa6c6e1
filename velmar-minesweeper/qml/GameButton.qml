// GameButton: a rounded button of the minesweeper window: paper with an ink
// border of `border_width`, its label in "Noto Sans" 40 centred and cut at
// its end, and a tap anywhere on it raises clicked(). No pressed look.
// `natural_width` is the label's width, which the rows lay out from.
import QtQuick
import Velmar.Ui

Item {
    id: button

    property string label: ""
    property real border_width: 3
    readonly property real natural_width: metrics.advanceWidth

    signal clicked()

    height: 96

    TextMetrics {
        id: metrics
        font: Fonts.font("Noto Sans", 40)
        text: button.label
    }
    Frame {
        x: 0; y: 0; width: button.width; height: button.height
        color: Look.paper
        frame_color: Look.ink
        frame_width: button.border_width
        radius: 12
    }
    Text {
        x: 0; y: 0; width: button.width; height: 96
        text: button.label
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 40)
        color: Look.ink
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    TouchArea {
        x: 0; y: 0; width: button.width; height: button.height
        onClicked: button.clicked()
    }
}
