// The host of "device": DeviceInfoPage bound to the window. Back goes to the
// settings; the panel shown is tied both ways. The orientation word follows
// `auto_rotate` until the user picks one; a pick writes `auto_rotate` and
// then raises the handler, which may store it or turn it back. The serial
// row and the return row reach their callbacks; the return row shows only
// while something answers it.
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
    orientation_key: host.win.auto_rotate ? "auto" : "portrait"
    books_size: host.win.books_size
    storage_label: host.win.storage_label
    storage_used: host.win.storage_used
    storage_available: host.win.storage_free
    storage_used_fraction: host.win.storage_used_fraction
    books_folder: host.win.books_folder
    fonts_folder: host.win.fonts_folder
    storage_notes: host.win.storage_notes
    folders_on_card: host.win.folders_on_card
    return_served: host.win.return_served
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
    onOrientation_chosen: (key) => {
        host.win.auto_rotate = key === "auto";
        host.win.raise.auto_rotate_toggled();
    }
    onSerial_tapped: host.win.raise.device_serial_tapped()
    onReturn_tapped: host.win.raise.open_return()
}
