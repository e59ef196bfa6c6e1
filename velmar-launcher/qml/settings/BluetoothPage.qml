// BluetoothPage: "Bluetooth connection" (key "bluetooth"). No supported
// session device has Bluetooth, so nothing answers its controls and no row
// leads here; it is built from the window's properties all the same. Its
// switch (`bluetooth_on`) and its lower list's page (`bluetooth_list_page`)
// are the page's to write.
import QtQuick
import Velmar.Ui
import Velmar.Session

PageFrame {
    title: "Bluetooth connection"

    property string bluetooth_name: ""
    property string product_name: ""
    property string bluetooth_idle_off_text: ""
    property string bluetooth_message: ""
    property bool bluetooth_help_open: false
    property bool bluetooth_device_sheet_open: false
    property string bluetooth_sheet_text: ""
    property bool bluetooth_sheet_flag: false
    property RowList bluetooth_devices: null
    property RowList bluetooth_available_devices: null
    property bool bluetooth_list_visible: false
    property real bluetooth_list_height: 0
    property int bluetooth_available_rows_per_page: 1
    property int bluetooth_list_page_count: 1
    property int bluetooth_list_index: 0
    property real bluetooth_list_offset: 0
    property bool bluetooth_on: false
    property int bluetooth_list_page: 0
    property real bluetooth_devices_length: 846

    signal bluetooth_switch_tapped()
    signal bluetooth_name_edit_tapped()
    signal bluetooth_help_tapped()
    signal bluetooth_help_closed()
    signal bluetooth_idle_off_tapped()
    signal bluetooth_device_list_event_1(int value)
    signal bluetooth_device_list_event_2(int value)
    signal bluetooth_scan_tapped()
    signal bluetooth_connect_tapped()
    signal bluetooth_device_sheet_event()
    signal bluetooth_forget_tapped()
    signal bluetooth_device_row_chosen(int row)
}
