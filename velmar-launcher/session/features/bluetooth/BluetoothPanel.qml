// BluetoothPanel: the Bluetooth quick panel under the status bar's
// Bluetooth button: the radio's on/off row ("BLUETOOTH: ENABLED" /
// "BLUETOOTH: DISABLED", 117 high), up to seven saved devices, each with
// its state and a Connect or Disconnect button, a notice while none is
// listed, the status line and a link to the Bluetooth page, on a card over
// a backdrop that closes the panel.
//
// `bluetooth_on` is the radio's state, its owner's, which the switch shows:
// a tap raises bluetooth_switch_tapped with the state it asks for. A row's button raises bluetooth_device_chosen
// with its index, unless `bluetooth_busy` or the row's own busy flag is
// set. The link raises open_settings with "bluetooth".
//
// In the window's logical pixels: the card (320, 180), 880 wide and
//   117 + max(1, row_count) x 137 + status_height + 116 high, where
//   row_count = min(rows, floor((1076 - status_height) / 137)) while the radio is on
//   (else 0) and status_height = 100 while `bluetooth_message` is not empty
//   (listed rows or not). The pointer at (758 - battery_text_width, 168).
// A row as the Wi-Fi panel's, with the Bluetooth glyph 48 at (40, 44.5):
//   its state is the device's detail ("Paired" reads "Saved · Not
//   connected"), its button "Please wait" while the row is busy,
//   "Disconnect" for a "Connected" device, else "Connect".
//
// Other screens' names for its members: devices (bluetooth_devices),
// busy (bluetooth_busy), checking (bluetooth_checking), status
// (bluetooth_message), pointer_shift and anchor_shift (battery_text_width).
// qmllint disable unqualified
import QtQuick
import Velmar.Ui
import Velmar.Session

Item {
    id: panel

    property bool bluetooth_on: false
    property RowList bluetooth_devices: null
    property string bluetooth_message: ""
    property bool bluetooth_busy: false
    property bool bluetooth_checking: false
    property real battery_text_width: 0

    property alias pointer_shift: panel.battery_text_width

    signal close()
    signal open_settings(string key)
    signal bluetooth_device_chosen(int row)
    signal bluetooth_switch_tapped(bool on)

    readonly property int device_count: panel.bluetooth_devices ? panel.bluetooth_devices.count : 0
    readonly property real status_height: panel.bluetooth_message !== "" ? 100 : 0
    readonly property int row_count: panel.bluetooth_on
        ? Math.max(0, Math.min(panel.device_count, Math.floor((1076 - panel.status_height) / 137))) : 0
    readonly property real list_height: Math.max(1, panel.row_count) * 137
    readonly property real card_height: 117 + panel.list_height + panel.status_height + 116

    x: 0
    y: 0
    width: WindowSize.width
    height: 1680

    TouchArea {
        objectName: "BluetoothBackdrop"
        x: 0; y: 0; width: WindowSize.width; height: 1680
        onClicked: panel.close()
    }
    Frame {
        objectName: "BluetoothCard"
        x: 320; y: 180; width: 880; height: panel.card_height
        color: Style.ground
        frame_width: 3
        frame_color: Style.ink

        TouchArea {
            x: 0; y: 0; width: 880; height: panel.card_height
        }
        PanelToggleRow {
            id: toggle
            objectName: "BluetoothToggleRow"
            x: 0; y: 0; height: 117
            label: "BLUETOOTH"
            onToggled: panel.bluetooth_switch_tapped(toggle.checked)
        }
        Binding { target: toggle; property: "checked"; value: panel.bluetooth_on }
        Repeater {
            model: panel.bluetooth_devices
            delegate: Item {
                id: row
                required property int index
                required property string name
                required property string detail
                // A record may carry a busy flag of its own.
                readonly property bool busy: {
                    const r = panel.bluetooth_devices ? panel.bluetooth_devices.row(row.index) : null;
                    return r !== null && r.busy === true;
                }
                objectName: "BluetoothRow:" + row.index
                x: 3; y: 117 + 137 * row.index; width: 874; height: 137
                visible: row.index < panel.row_count

                IcBluetooth {
                    x: 40; y: 44.5
                    size: 48
                    color: Style.ink
                }
                Text {
                    objectName: "BluetoothRowName"
                    x: 120; y: 22; width: 514; height: 48
                    text: row.name
                    textFormat: Text.PlainText
                    font: Fonts.font("Noto Serif", 34)
                    color: Style.ink
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                Text {
                    objectName: "BluetoothRowState"
                    x: 120; y: 78; width: 514; height: implicitHeight
                    text: row.detail === "Paired" ? "Saved · Not connected" : row.detail
                    textFormat: Text.PlainText
                    font: Fonts.font("Noto Sans", 26)
                    color: Style.ink
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                PanelRowButton {
                    objectName: "BluetoothRowButton"
                    x: 640; y: 30.5
                    enabled: !panel.bluetooth_busy && !row.busy
                    text: row.busy ? "Please wait" : row.detail === "Connected" ? "Disconnect" : "Connect"
                    onClicked: panel.bluetooth_device_chosen(row.index)
                }
                Frame {
                    x: 0; y: 136; width: 874; height: 1
                    color: Style.rule
                }
            }
        }
        Loader {
            active: panel.row_count === 0
            x: 40; y: 147
            sourceComponent: Text {
                objectName: "BluetoothNotice"
                width: 800; height: implicitHeight
                text: !panel.bluetooth_on ? "Turn on Bluetooth to connect an accessory."
                    : panel.bluetooth_checking ? "Checking saved devices..."
                    : "No saved devices. Add headphones or a speaker in Settings."
                textFormat: Text.PlainText
                font: Fonts.font("Noto Serif", 32)
                color: Style.ink
                wrapMode: Text.WordWrap
            }
        }
        Loader {
            active: panel.status_height > 0
            x: 40; y: 117 + panel.list_height + 16
            sourceComponent: Text {
                objectName: "BluetoothStatusLine"
                width: 800; height: 76
                text: panel.bluetooth_message
                textFormat: Text.PlainText
                font: Fonts.font("Noto Sans", 26)
                color: Style.ink
                wrapMode: Text.WordWrap
                elide: Text.ElideRight
            }
        }
        PanelLinkRow {
            objectName: "BluetoothLinkRow"
            x: 0; y: 117 + panel.list_height + panel.status_height; height: 116
            text: panel.bluetooth_on && panel.device_count > panel.row_count
                ? "All devices & Bluetooth Settings" : "Bluetooth Settings"
            onClicked: panel.open_settings(Pages.bluetooth)
        }
    }
    PanelPointer {
        objectName: "BluetoothPointer"
        x: 758 - panel.battery_text_width
    }
}
