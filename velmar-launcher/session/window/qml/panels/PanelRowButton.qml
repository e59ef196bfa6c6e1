// PanelRowButton: the Connect / Disconnect button of a quick panel's row,
// 194 x 76: a 2-pixel ink frame with corners of 8 round its label (Noto
// Sans 27, centred). While it is held it turns ink with a paper label; a
// disabled button takes no tap and never turns.
import QtQuick
import Velmar.Ui
import Velmar.Session

Frame {
    id: button

    property string text: ""

    signal clicked()

    width: 194
    height: 76
    radius: 8
    frame_width: 2
    frame_color: Style.ink
    color: area.pressed ? Style.ink : Style.ground

    Text {
        objectName: "RowButtonLabel"
        x: 0; y: 0; width: 194; height: 76
        text: button.text
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 27)
        color: area.pressed ? Style.ground : Style.ink
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    TouchArea {
        id: area
        objectName: "RowButtonArea"
        x: 0; y: 0; width: 194; height: 76
        enabled: button.enabled
        onClicked: button.clicked()
    }
}
