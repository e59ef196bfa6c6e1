// TimerButton: the one button every control of the timer is made of: a
// square-cornered frame, filled or outlined, with its label centred. There
// is no pressed look (each would cost an e-ink update); a tap only reports.
import QtQuick
import Velmar.Ui

Item {
    id: button

    property string label: ""
    property bool filled: false
    signal clicked()

    Frame {
        objectName: "TimerButtonFrame"
        anchors.fill: parent
        frame_width: 3
        frame_color: Look.ink
        color: button.filled ? Look.ink : Look.paper
    }
    Text {
        x: 12; y: 0; width: button.width - 24; height: button.height
        text: button.label
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 30)
        color: button.filled ? Look.paper : Look.ink
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    TouchArea {
        anchors.fill: parent
        onClicked: button.clicked()
    }
}
