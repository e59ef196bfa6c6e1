// BluetoothPanel: the Bluetooth quick panel ("BLUETOOTH"): a card under the
// status bar's Bluetooth button with the radio's on/off row, the saved
// devices, a message line and a link to the Bluetooth page, over a
// backdrop that closes it.
//
// Its interface, with the backdrop (close), the card, the title, the on/off
// row (`bluetooth_on` is its switch: a tap flips it, then raises
// bluetooth_switch_tapped) and the link row (open_settings with
// "bluetooth") drawn so far; the device rows come with the window's panels.
import QtQuick
import Velmar.Ui
import Velmar.Session

Item {
    id: panel

    property alias bluetooth_on: toggle.is_on
    property RowList bluetooth_devices: null
    property string bluetooth_message: ""
    property bool bluetooth_busy: false
    property bool bluetooth_checking: false
    property real battery_text_width: 0

    signal close()
    signal open_settings(string key)
    signal bluetooth_device_chosen(int row)
    signal bluetooth_switch_tapped()

    x: 0
    y: 0
    width: 1264
    height: 1680

    TouchArea {
        objectName: "BluetoothBackdrop"
        x: 0; y: 0; width: 1264; height: 1680
        onClicked: panel.close()
    }
    Rectangle {
        objectName: "BluetoothCard"
        x: 320; y: 180; width: 880; height: 313
        color: Style.paper
        border.width: 3
        border.color: Style.ink

        TouchArea {
            x: 0; y: 0; width: 880; height: 313
        }
        ToggleSwitch {
            id: toggle
            objectName: "BluetoothSwitch"
            x: 40; y: 27
            onToggled: panel.bluetooth_switch_tapped()
        }
        Text {
            objectName: "BluetoothPanelTitle"
            x: 162; y: 36; width: 678; height: implicitHeight
            text: "BLUETOOTH" + (toggle.is_on ? ": ENABLED" : ": DISABLED")
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 30)
            color: Style.ink
        }
        Item {
            x: 0; y: 221; width: 880; height: 92
            Rectangle { x: 3; y: 0; width: 874; height: 1; color: Style.rule }
            Text {
                x: 40; y: 26; width: 800; height: implicitHeight
                text: "Bluetooth settings"
                textFormat: Text.PlainText
                font: Fonts.font("Noto Serif Italic", 32)
                color: Style.ink
            }
            TouchArea {
                objectName: "BluetoothLinkArea"
                x: 0; y: 0; width: 880; height: 92
                onClicked: panel.open_settings("bluetooth")
            }
        }
    }
}
