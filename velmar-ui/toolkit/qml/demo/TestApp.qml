// TestApp: the test app's window: the shared header band, a count of taps
// and one big button. The count's box turns to ink once the button has been
// tapped, so a picture of the glass shows from afar whether the tap landed.
import QtQuick
import Velmar.Ui
import Velmar.Ui.Demo

Rectangle {
    id: root
    objectName: "TestApp"

    required property AppWindowModel win

    width: root.win.surface_width
    height: root.win.surface_height
    color: Look.paper
    // The shared chrome draws by Look.
    Binding { target: Look; property: "dark_mode"; value: root.win.dark_mode }

    HeaderBar {
        objectName: "Header"
        x: 0; y: 0; width: root.width
        back_label: root.win.back_label
        title: root.win.title
        onBack_pressed: root.win.raise.back_pressed()
    }

    Rectangle {
        objectName: "TapCount"
        x: 64; y: 400; width: root.width - 128; height: 200
        color: root.win.taps > 0 ? Look.ink : Look.paper
        border.width: 3
        border.color: Look.ink
        Text {
            anchors.fill: parent
            text: root.win.taps === 1 ? "1 tap" : root.win.taps + " taps"
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans Bold", 60)
            color: root.win.taps > 0 ? Look.paper : Look.ink
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }

    Rectangle {
        objectName: "TapButton"
        x: (root.width - 700) / 2; y: root.height - 500; width: 700; height: 200
        radius: 24
        color: Look.paper
        border.width: 4
        border.color: Look.ink
        Text {
            anchors.fill: parent
            text: "Tap here"
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 48)
            color: Look.ink
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        TouchArea {
            objectName: "TapArea"
            anchors.fill: parent
            onClicked: root.win.raise.button_tapped()
        }
    }
}
