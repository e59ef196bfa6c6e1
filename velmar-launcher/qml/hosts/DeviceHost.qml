// The host of "device": DeviceInfoPage bound to the window. Back goes to the
// settings; the panel shown is tied both ways; the serial row, the
// auto-rotate choice and the return row reach the window's callbacks.
import QtQuick
import Velmar.Session

DeviceInfoPage {
    id: host

    required property WindowModel win

    device_model: host.win.device_model
    device_board: host.win.device_board
    device_display: host.win.device_display
    device_serial: host.win.device_serial
    runtime_version: host.win.runtime_version
    session_kind: host.win.session_kind
    linux_version: host.win.linux_version
    has_rotation_sensor: host.win.has_rotation_sensor
    auto_rotate: host.win.auto_rotate
    books_size: host.win.books_size
    storage_label: host.win.storage_label
    storage_total: host.win.storage_total
    storage_free: host.win.storage_free
    storage_used_fraction: host.win.storage_used_fraction
    books_folder: host.win.books_folder
    fonts_folder: host.win.fonts_folder
    storage_notes: host.win.storage_notes
    folders_on_card: host.win.folders_on_card
    network_address: host.win.network_address

    Binding {
        target: host
        property: "device_page"
        value: host.win.device_page
    }
    onDevice_pageChanged: {
        if (host.win.device_page !== host.device_page) host.win.device_page = host.device_page;
    }

    onBack: host.win.current_page = "settings"
    onAuto_rotate_toggled: host.win.raise.auto_rotate_toggled()
    onDevice_serial_tapped: host.win.raise.device_serial_tapped()
    onReturn_tapped: host.win.raise.open_return()
}
