// BluetoothHelpSheet: the help panel of the Bluetooth page, 880 x 620 at
// (192, 560), over the page without dimming it. A tap outside the panel
// asks to close it (`closed`); taps on it go nowhere.
// qmllint disable unqualified
import QtQuick
import Velmar.Ui
import Velmar.Session

Item {
    id: sheet

    signal closed()

    x: 0
    y: 0
    width: WindowSize.width
    height: 1680

    TouchArea {
        objectName: "HelpCatch"
        x: 0; y: 0; width: WindowSize.width; height: 1680
        onClicked: sheet.closed()
    }
    Frame {
        objectName: "HelpPanel"
        x: 192; y: 560; width: 880; height: 620
        radius: 12
        color: Style.ground
        frame_width: 3
        frame_color: Style.ink

        TouchArea {
            x: 0; y: 0; width: 880; height: 620
        }
        Text {
            objectName: "HelpTitle"
            x: 40; y: 44; width: 800; height: implicitHeight
            text: "Bluetooth Help"
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans Bold", 48)
            color: Style.ink
            elide: Text.ElideRight
        }
        Text {
            objectName: "HelpBody"
            x: 40; y: 132; width: 800; height: 440
            text: "A device shows up here only while it is in pairing mode. Most keyboards and remotes enter it by holding a button until a light blinks. Tap the device in the list to pair. Pairing keeps its keys on this device, so the two find each other again on their own, and Forget throws them away."
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 40)
            color: Style.ink
            wrapMode: Text.WordWrap
        }
    }
}
