// The host of "bluetooth": BluetoothPage bound to the window. Its switch and
// its lower list's page are tied both ways; the upper list's length is the
// host's own (846 while that list is empty, else 72 + 140 per row + 24 +
// 774 + 50 + 22). Every control reaches the window's callback of the same
// name, which nothing in the session answers.
import QtQuick
import Velmar.Session

BluetoothPage {
    id: host

    required property WindowModel win

    bluetooth_name: host.win.bluetooth_name
    product_name: host.win.product_name
    bluetooth_idle_off_text: host.win.bluetooth_idle_off_text
    bluetooth_message: host.win.bluetooth_message
    bluetooth_help_open: host.win.bluetooth_help_open
    bluetooth_device_sheet_open: host.win.bluetooth_device_sheet_open
    bluetooth_sheet_text: host.win.bluetooth_sheet_text
    bluetooth_sheet_flag: host.win.bluetooth_sheet_flag
    bluetooth_devices: host.win.bluetooth_devices
    bluetooth_available_devices: host.win.bluetooth_available_devices
    bluetooth_list_visible: host.win.bluetooth_list_visible
    bluetooth_list_height: host.win.bluetooth_list_height
    bluetooth_available_rows_per_page: host.win.bluetooth_available_rows_per_page
    bluetooth_list_page_count: host.win.bluetooth_list_page_count
    bluetooth_list_index: host.win.bluetooth_list_index
    bluetooth_list_offset: host.win.bluetooth_list_offset
    bluetooth_devices_length: {
        const rows = host.win.bluetooth_devices.count;
        return rows === 0 ? 846 : 72 + 140 * rows + 24 + 774 + 50 + 22;
    }

    Binding {
        target: host
        property: "bluetooth_on"
        value: host.win.bluetooth_on
    }
    onBluetooth_onChanged: {
        if (host.win.bluetooth_on !== host.bluetooth_on) host.win.bluetooth_on = host.bluetooth_on;
    }
    Binding {
        target: host
        property: "bluetooth_list_page"
        value: host.win.bluetooth_list_page
    }
    onBluetooth_list_pageChanged: {
        if (host.win.bluetooth_list_page !== host.bluetooth_list_page)
            host.win.bluetooth_list_page = host.bluetooth_list_page;
    }

    onBack: host.win.current_page = "settings"
    onBluetooth_switch_tapped: host.win.raise.bluetooth_switch_tapped()
    onBluetooth_name_edit_tapped: host.win.raise.bluetooth_name_edit_tapped()
    onBluetooth_help_tapped: host.win.raise.bluetooth_help_tapped()
    onBluetooth_help_closed: host.win.raise.bluetooth_help_closed()
    onBluetooth_idle_off_tapped: host.win.raise.bluetooth_idle_off_tapped()
    onBluetooth_device_list_event_1: (value) => host.win.raise.bluetooth_device_list_event_1(value)
    onBluetooth_device_list_event_2: (value) => host.win.raise.bluetooth_device_list_event_2(value)
    onBluetooth_scan_tapped: host.win.raise.bluetooth_scan_tapped()
    onBluetooth_connect_tapped: host.win.raise.bluetooth_connect_tapped()
    onBluetooth_device_sheet_event: host.win.raise.bluetooth_device_sheet_event()
    onBluetooth_forget_tapped: host.win.raise.bluetooth_forget_tapped()
    onBluetooth_device_row_chosen: (row) => host.win.raise.bluetooth_device_row_chosen(row)
    onBluetooth_volume_changed: (percent) => host.win.raise.bluetooth_volume_changed(percent)
}
