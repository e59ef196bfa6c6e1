// ActionButton: a framed button with square corners; a primary one is
// filled with the foreground colour. It shows no pressed state.
import QtQuick
import Velmar.Ui

Rectangle {
    id: button
    property string text: ""
    property bool primary: false
    signal clicked()

    border.width: 2
    border.color: Look.ink
    color: primary ? Look.ink : Look.paper

    BodyText {
        x: 18; y: 0; width: button.width - 36; height: button.height
        horizontalAlignment: Text.AlignHCenter
        text: button.text
        color: button.primary ? Look.paper : Look.ink
    }
    TouchArea {
        anchors.fill: parent
        onClicked: button.clicked()
    }
}
