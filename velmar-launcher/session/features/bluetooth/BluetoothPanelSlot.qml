// BluetoothPanelSlot: the root's slot 54 of 67 (InnerMainWindow places it),
// "BluetoothPanel", with its condition and its page's bindings to the window.
import QtQuick
import Velmar.Session

RootSlot {
    id: slot

    required property WindowModel win
    required property bool locked

    name: "BluetoothPanel"
    active: slot.win.open_panel === Panels.bluetooth && slot.win.has_bluetooth && !slot.locked
    // qmllint disable unqualified
    sourceComponent: Component {
        BluetoothPanel {
            bluetooth_on: slot.win.bluetooth_on
            bluetooth_devices: slot.win.bluetooth_devices
            bluetooth_message: slot.win.bluetooth_message
            bluetooth_busy: slot.win.bluetooth_busy
            bluetooth_checking: slot.win.bluetooth_checking
            battery_text_width: slot.win.show_battery_percentage ? 88 : 0
            onClose: slot.win.fn_open_panel("")
            onOpen_settings: (key) => slot.win.fn_open_page(key)
            onBluetooth_device_chosen: (row) => slot.win.raise.bluetooth_device_chosen(row)
            onBluetooth_switch_tapped: (on) => {
                slot.win.bluetooth_on = on;
                slot.win.raise.bluetooth_switch_tapped(on);
            }
        }
    }
    // qmllint enable unqualified
}
