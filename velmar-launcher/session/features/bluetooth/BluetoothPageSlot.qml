// BluetoothPageSlot: the root's slot 25 of 67 (InnerMainWindow places it),
// "BluetoothPage", with its condition and its page's bindings to the window.
import QtQuick
import Velmar.Session

RootSlot {
    id: slot

    required property WindowModel win

    name: "BluetoothPage"
    // No Bluetooth service exists on a board without it: a page there would
    // only pretend its switch and scans work.
    active: slot.win.current_page === Pages.bluetooth && slot.win.has_bluetooth
    // The switch and the pager report; their rows are the window's,
    // written here.
    // qmllint disable unqualified
    sourceComponent: Component {
        BluetoothPage {
            bluetooth_name: slot.win.bluetooth_name
            product_name: slot.win.product_name
            bluetooth_idle_off_text: slot.win.bluetooth_idle_off_text
            bluetooth_message: slot.win.bluetooth_message
            bluetooth_help_open: slot.win.bluetooth_help_open
            bluetooth_device_sheet_open: slot.win.bluetooth_device_sheet_open
            bluetooth_sheet_text: slot.win.bluetooth_sheet_text
            bluetooth_sheet_flag: slot.win.bluetooth_sheet_flag
            bluetooth_devices: slot.win.bluetooth_devices
            bluetooth_available_devices: slot.win.bluetooth_available_devices
            bluetooth_list_visible: slot.win.bluetooth_list_visible
            bluetooth_list_height: slot.win.bluetooth_list_height
            bluetooth_available_rows_per_page: slot.win.bluetooth_available_rows_per_page
            bluetooth_list_page_count: slot.win.bluetooth_list_page_count
            bluetooth_list_index: slot.win.bluetooth_list_index
            bluetooth_list_offset: slot.win.bluetooth_list_offset
            bluetooth_devices_length: slot.win.bluetooth_devices_length
            bluetooth_on: slot.win.bluetooth_on
            bluetooth_list_page: slot.win.bluetooth_list_page
            onBack: slot.win.fn_show_page(Pages.settings)
            onBluetooth_switch_tapped: (on) => {
                slot.win.bluetooth_on = on;
                slot.win.raise.bluetooth_switch_tapped(on);
            }
            onBluetooth_list_paged: (page) => { slot.win.bluetooth_list_page = page; }
            onBluetooth_name_edit_tapped: slot.win.raise.bluetooth_name_edit_tapped()
            onBluetooth_help_tapped: slot.win.raise.bluetooth_help_tapped()
            onBluetooth_help_closed: slot.win.raise.bluetooth_help_closed()
            onBluetooth_idle_off_tapped: slot.win.raise.bluetooth_idle_off_tapped()
            onBluetooth_paired_tapped: (value) => slot.win.raise.bluetooth_paired_tapped(value)
            onBluetooth_available_tapped: (value) => slot.win.raise.bluetooth_available_tapped(value)
            onBluetooth_scan_tapped: slot.win.raise.bluetooth_scan_tapped()
            onBluetooth_connect_tapped: slot.win.raise.bluetooth_connect_tapped()
            onBluetooth_device_sheet_event: slot.win.raise.bluetooth_device_sheet_event()
            onBluetooth_forget_tapped: slot.win.raise.bluetooth_forget_tapped()
            onBluetooth_device_row_chosen: (row) => slot.win.raise.bluetooth_device_row_chosen(row)
            onBluetooth_volume_changed: (percent) => slot.win.raise.bluetooth_volume_changed(percent)
        }
    }
    // qmllint enable unqualified
}
