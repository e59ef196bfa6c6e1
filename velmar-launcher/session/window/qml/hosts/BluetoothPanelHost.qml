// The host of the Bluetooth quick panel: its switch is `bluetooth_on` both
// ways; the backdrop closes the panel; the link opens the Bluetooth page
// (and closes the panel); rows and the switch reach callbacks nothing in
// the session answers.
import QtQuick
import Velmar.Session

BluetoothPanel {
    id: host

    required property WindowModel win

    Binding {
        target: host
        property: "bluetooth_on"
        value: host.win.bluetooth_on
    }
    onBluetooth_onChanged: if (host.win.bluetooth_on !== host.bluetooth_on) host.win.bluetooth_on = host.bluetooth_on

    bluetooth_devices: host.win.bluetooth_devices
    bluetooth_message: host.win.bluetooth_message
    bluetooth_busy: host.win.bluetooth_busy
    bluetooth_checking: host.win.bluetooth_checking
    battery_text_width: host.win.show_battery_percentage ? 88 : 0

    onClose: host.win.open_panel = ""
    onOpen_settings: (key) => host.win.fn_open_page(key)
    onBluetooth_device_chosen: (row) => host.win.raise.bluetooth_device_chosen(row)
    onBluetooth_switch_tapped: host.win.raise.bluetooth_switch_tapped()
}
