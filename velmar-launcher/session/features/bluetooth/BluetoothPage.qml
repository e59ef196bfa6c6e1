// BluetoothPage: "Bluetooth connection" (key "bluetooth"). No supported
// session device has Bluetooth, so nothing answers its controls and no row
// leads here; it is built from the window's properties all the same. Its
// switch (`bluetooth_on`) and its lower list's page (`bluetooth_list_page`)
// show what their owner writes: the switch reports the state it asks for
// (bluetooth_switch_tapped(on)), the pager the page it turns to
// (bluetooth_list_paged(page)).
//
// The options (switch, name, idle shut-off), the paired devices (never
// paged, from 846 down), the devices in reach from `bluetooth_devices_length`
// down to `bluetooth_list_height`, paged by whole rows of 140, the scan
// feedback while a scan runs with nothing found yet, the note line, the
// scan link (while the switch is on) and the help link. A scan runs while
// `bluetooth_list_visible`; `bluetooth_list_index` is the spinners' phase.
// The device sheet (`bluetooth_device_sheet_open`: its title
// `bluetooth_sheet_text`, its volume section while `bluetooth_sheet_flag`,
// the volume `bluetooth_list_offset`) and the help sheet show only while
// their owner says so.
//
// The note line (`bluetooth_message`) stands on the foot rule: its bottom
// edge at 1425 whatever its height, growing upwards ("Noto Sans" 30,
// wrapped within 1136 at x 64).
// The rows reach the page's members by id across their own component's
// edge, a lookup qmllint does not follow.
// qmllint disable unqualified
import QtQuick
import Velmar.Ui
import Velmar.Session

PageFrame {
    id: bt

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
    property real bluetooth_list_height: 1425
    property int bluetooth_available_rows_per_page: 1
    property int bluetooth_list_page_count: 1
    property int bluetooth_list_index: 0
    property real bluetooth_list_offset: 0
    property bool bluetooth_on: false
    property int bluetooth_list_page: 0
    property real bluetooth_devices_length: 846

    signal bluetooth_switch_tapped(bool on)
    signal bluetooth_list_paged(int page)
    signal bluetooth_name_edit_tapped()
    signal bluetooth_help_tapped()
    signal bluetooth_help_closed()
    signal bluetooth_idle_off_tapped()
    signal bluetooth_paired_tapped(int value)
    signal bluetooth_available_tapped(int value)
    signal bluetooth_scan_tapped()
    signal bluetooth_connect_tapped()
    signal bluetooth_device_sheet_event()
    signal bluetooth_forget_tapped()
    signal bluetooth_device_row_chosen(int row)
    signal bluetooth_volume_changed(int percent)

    readonly property int paired_count: bluetooth_devices ? bluetooth_devices.count : 0
    readonly property int available_count: bluetooth_available_devices ? bluetooth_available_devices.count : 0
    readonly property bool scanning: bluetooth_list_visible
    readonly property real list_top: bluetooth_devices_length
    readonly property int rows_per_page: Math.max(1, bluetooth_available_rows_per_page)
    readonly property int shown_page: Math.max(0, Math.min(bluetooth_list_page, bluetooth_list_page_count - 1))
    readonly property int first_index: shown_page * rows_per_page
    readonly property string device_name: bluetooth_name !== "" ? bluetooth_name
                                          : product_name !== "" ? product_name : "Kobo Libra 2"

    SectionHeading {
        objectName: "BluetoothOptions"
        x: 64; y: 318; width: 1136; height: 50
        text: "Options"
    }
    OptionRow {
        id: switch_row

        objectName: "BluetoothSwitch"
        x: 64; y: 390
        label: "Bluetooth:"
        rule: true
        onToggled: bt.bluetooth_switch_tapped(switch_row.checked)
    }
    Binding { target: switch_row; property: "checked"; value: bt.bluetooth_on }
    SettingsRow {
        objectName: "BluetoothNameRow"
        x: 64; y: 494
        title: "Bluetooth name: " + bt.device_name
        value: "Edit"
        large_value: true
        chevron: false
        onTapped: bt.bluetooth_name_edit_tapped()
    }
    SettingsRow {
        objectName: "BluetoothIdleRow"
        x: 64; y: 620
        title: "Turn off when idle:"
        value: bt.bluetooth_idle_off_text
        large_value: true
        chevron: false
        onTapped: bt.bluetooth_idle_off_tapped()
    }
    SectionHeading {
        objectName: "PairedHeading"
        x: 64; y: 774; width: 1136; height: 50
        visible: bt.paired_count > 0
        text: "Paired Devices"
    }
    Repeater {
        model: bt.bluetooth_devices
        Item {
            id: paired

            required property int index
            required property string name
            required property string detail
            required property int bars
            required property bool busy

            x: 64; y: 846 + 140 * index
            BluetoothDeviceRow {
                objectName: "PairedRow" + paired.index
                width: 1136
                name: paired.name
                detail: paired.detail
                bars: paired.bars
                busy: paired.busy
                busy_phase: bt.bluetooth_list_index
                onClicked: bt.bluetooth_paired_tapped(paired.index)
            }
        }
    }
    SectionHeading {
        objectName: "AvailableHeading"
        x: 64; y: bt.list_top - 72; width: 1136; height: 50
        text: bt.available_count > 0 ? "Available Devices" : "Devices"
    }
    Repeater {
        model: bt.bluetooth_available_devices
        Item {
            id: found

            required property int index
            required property string name
            required property string detail
            required property int bars
            required property bool busy

            x: 64; y: bt.list_top + 140 * (index - bt.first_index)
            visible: index >= bt.first_index && index < bt.first_index + bt.rows_per_page
            BluetoothDeviceRow {
                objectName: "AvailableRow" + found.index
                width: 1079
                name: found.name
                detail: found.detail
                bars: found.bars
                busy: found.busy
                busy_phase: bt.bluetooth_list_index
                divider: found.index !== bt.first_index + bt.rows_per_page - 1 && found.index !== bt.available_count - 1
                onClicked: bt.bluetooth_available_tapped(found.index)
            }
        }
    }
    Loader {
        active: bt.bluetooth_list_page_count > 1
        sourceComponent: PagingBar {
            objectName: "BluetoothPager"
            list_top: bt.list_top
            list_bottom: bt.bluetooth_list_height
            row_height: 140
            rows: bt.rows_per_page
            page: bt.shown_page
            page_count: bt.bluetooth_list_page_count
            onPaged: (to) => bt.bluetooth_list_paged(to)
        }
    }
    Loader {
        active: bt.scanning && bt.available_count === 0
        sourceComponent: Item {
            BusyGlyph {
                objectName: "ScanSpinner"
                x: 584; y: 925
                size: 96
                phase: bt.bluetooth_list_index
                color: Style.ink
            }
            Text {
                objectName: "ScanningText"
                x: 64; y: 1082; width: 1136; height: implicitHeight
                text: "Scanning..."
                textFormat: Text.PlainText
                font: Fonts.font("Noto Sans", 40)
                color: Style.ink
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
            }
            Text {
                objectName: "PairingHint"
                x: 64; y: 1166; width: 1136; height: implicitHeight
                text: "Please ensure your bluetooth device is in pairing mode."
                textFormat: Text.PlainText
                font: Fonts.font("Noto Sans", 40)
                color: Style.ink
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
            }
        }
    }
    Text {
        objectName: "BluetoothNote"
        x: 64; y: 1425 - height; width: 1136; height: implicitHeight
        visible: bt.bluetooth_message !== ""
        text: bt.bluetooth_message
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 30)
        color: Style.ink
        wrapMode: Text.WordWrap
    }
    Frame {
        objectName: "BluetoothFootRule"
        x: 64; y: 1449; width: 1136; height: 1
        color: Style.rule
    }
    Loader {
        active: bt.scanning
        sourceComponent: BusyGlyph {
            objectName: "FootSpinner"
            x: 64; y: 1479
            size: 34
            phase: bt.bluetooth_list_index
            color: Style.ink
        }
    }
    Loader {
        active: bt.bluetooth_on
        sourceComponent: Item {
            Text {
                objectName: "ScanLink"
                x: 118; y: 1477; width: 320; height: 56
                text: bt.scanning ? "Scanning..." : "Scan again"
                textFormat: Text.PlainText
                font: Fonts.font("Noto Sans", 40)
                color: Style.ink
                elide: Text.ElideRight
            }
            TouchArea {
                objectName: "ScanTouch"
                x: 118; y: 1477; width: 320; height: 56
                enabled: !bt.scanning
                onClicked: bt.bluetooth_scan_tapped()
            }
        }
    }
    Text {
        objectName: "HelpLink"
        x: 796; y: 1477; width: 320; height: implicitHeight
        text: "Bluetooth Help"
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 40)
        color: Style.ink
        horizontalAlignment: Text.AlignRight
        elide: Text.ElideRight
    }
    IcHelp {
        objectName: "HelpGlyph"
        x: 1148; y: 1475
        size: 52
        color: Style.ink
    }
    TouchArea {
        objectName: "HelpTouch"
        x: 796; y: 1449; width: 468; height: 104
        onClicked: bt.bluetooth_help_tapped()
    }
    Loader {
        active: bt.bluetooth_device_sheet_open
        sourceComponent: BluetoothDeviceSheet {
            objectName: "BluetoothDeviceSheet"
            title: bt.bluetooth_sheet_text
            has_volume: bt.bluetooth_sheet_flag
            volume: bt.bluetooth_list_offset
            onConnect_tapped: bt.bluetooth_connect_tapped()
            onForget_tapped: bt.bluetooth_forget_tapped()
            onDismissed: bt.bluetooth_device_sheet_event()
            onVolume_changed: (percent) => bt.bluetooth_volume_changed(percent)
        }
    }
    Loader {
        active: bt.bluetooth_help_open
        sourceComponent: BluetoothHelpSheet {
            objectName: "BluetoothHelpSheet"
            onClosed: bt.bluetooth_help_closed()
        }
    }
}
