// DialogButton: one of a question card's two buttons, 380 x 120 with corner
// radius 8: filled in ink with a paper label, or paper inside a 3 px ink
// frame with an ink label; "Noto Sans" 36 centred both ways. A tap reports
// `clicked`.
import QtQuick
import Velmar.Ui

Frame {
    id: button
    property string text: ""
    property bool filled: false
    signal clicked()

    width: 380
    height: 120
    radius: 8
    color: button.filled ? Look.ink : Look.paper
    frame_width: button.filled ? 0 : 3
    frame_color: Look.ink

    Text {
        x: 0; y: 0; width: 380; height: 120
        text: button.text
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 36)
        color: button.filled ? Look.paper : Look.ink
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    TouchArea {
        x: 0; y: 0; width: 380; height: 120
        onClicked: button.clicked()
    }
}
