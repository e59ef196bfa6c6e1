// ToolButton: the app's one text button, an outlined rounded plate 96 high
// with its label centred; a tap anywhere on it raises clicked(). Its widths
// are its label's, so a row of them is laid out from their texts.
import QtQuick
import Velmar.Ui

Item {
    id: button

    property string label: ""
    signal clicked()

    implicitWidth: text.implicitWidth
    implicitHeight: 96
    height: 96

    Frame {
        objectName: "Plate"
        anchors.fill: parent
        color: Theme.paper
        frame_color: Theme.ink
        frame_width: 3
        radius: 12
    }
    Text {
        id: text
        objectName: "Label"
        anchors.fill: parent
        text: button.label
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 40)
        color: Theme.ink
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    TouchArea {
        anchors.fill: parent
        onClicked: button.clicked()
    }
}
