// DialogButton: one of a dialog card's two buttons, 380 x 120 with corner
// radius 8: filled in ink with a paper label, or paper with a 3 px ink frame
// and an ink label; "Noto Sans" 36 centred both ways. A tap reports
// `clicked`.
import QtQuick
import Velmar.Ui

Rectangle {
    id: b
    property string text: ""
    property bool filled: false
    signal clicked()

    width: 380
    height: 120
    radius: 8
    color: b.filled ? Look.ink : Look.paper
    border.width: b.filled ? 0 : 3
    border.color: Look.ink

    Text {
        x: 0; y: 0; width: 380; height: 120
        text: b.text
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 36)
        color: b.filled ? Look.paper : Look.ink
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    TouchArea {
        x: 0; y: 0; width: 380; height: 120
        onClicked: b.clicked()
    }
}
