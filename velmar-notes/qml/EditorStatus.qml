// EditorStatus: the 60 px strip above the editing toolbar: the editor's
// status, one line cut with an ellipsis, and while a physical keyboard is
// attached the 200 px layout button at the strip's right end ("Keyboard: "
// and the layout), whose tap reports command 6.
import QtQuick
import Velmar.Ui

Rectangle {
    id: strip

    property real window_width: Look.window_width
    property real keyboard_top: 920
    property string status: ""
    property bool has_keyboard: false
    property string layout_label: "US"
    signal switch_layout()

    readonly property real text_width: strip.width - (strip.has_keyboard ? 210 : 0)

    x: 64
    y: strip.keyboard_top - 148
    width: strip.window_width - 128
    height: 60
    color: Look.paper

    Text {
        objectName: "EditorStatusText"
        x: (strip.width - strip.text_width) / 2
        y: (60 - height) / 2
        width: strip.text_width
        text: strip.status
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 26)
        color: Look.ink
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    Loader {
        objectName: "LayoutButton"
        active: strip.has_keyboard
        x: strip.width - 200
        y: 0
        sourceComponent: Item {
            width: 200
            height: 60
            Text {
                objectName: "LayoutLabel"
                x: (200 - width) / 2
                y: (60 - height) / 2
                text: "Keyboard: " + strip.layout_label
                textFormat: Text.PlainText
                font: Fonts.font("Noto Sans", 26)
                color: Look.ink
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
            }
            TouchArea {
                x: 0; y: 0; width: 200; height: 60
                onClicked: strip.switch_layout()
            }
        }
    }
}
