// TextButton: the apps' rounded text button, paper with an ink frame of
// `border_width` and corner `radius`, its label in "Noto Sans" `font_size`
// centred both ways and cut at its end; a tap anywhere on it raises
// clicked(). No pressed look. Rows lay it out from its label: `implicitWidth`
// is the label's laid-out width, `natural_width` its advance.
import QtQuick
import Velmar.Ui

Item {
    id: button

    property string label: ""
    property real border_width: 3
    property real radius: 12
    property int font_size: 40
    readonly property real natural_width: metrics.advanceWidth

    signal clicked()

    implicitWidth: text.implicitWidth
    implicitHeight: 96
    height: 96

    TextMetrics {
        id: metrics
        font: Fonts.font("Noto Sans", button.font_size)
        text: button.label
    }
    Frame {
        objectName: "Plate"
        anchors.fill: parent
        color: Look.paper
        frame_color: Look.ink
        frame_width: button.border_width
        radius: button.radius
    }
    Text {
        id: text
        objectName: "Label"
        anchors.fill: parent
        text: button.label
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", button.font_size)
        color: Look.ink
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
