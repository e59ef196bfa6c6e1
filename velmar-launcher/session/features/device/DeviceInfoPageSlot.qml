// DeviceInfoPageSlot: the root's slot 29 of 67 (InnerMainWindow places it),
// "DeviceInfoPage", with its condition and its page's bindings to the window.
import QtQuick
import Velmar.Session

RootSlot {
    id: slot

    required property WindowModel win

    name: "DeviceInfoPage"
    active: slot.win.current_page === Pages.device
    // qmllint disable unqualified
    sourceComponent: Component {
        DeviceInfoPage {
            device_model: slot.win.device_model
            device_board: slot.win.device_board
            device_display: slot.win.device_display
            device_serial: slot.win.device_serial
            runtime_version: slot.win.runtime_version
            session_kind: slot.win.session_kind
            linux_version: slot.win.linux_version
            has_rotation_sensor: slot.win.has_rotation_sensor
            orientation_key: slot.win.auto_rotate ? "auto" : "portrait"
            books_size: slot.win.books_size
            storage_label: slot.win.storage_label
            storage_used: slot.win.storage_used
            storage_available: slot.win.storage_free
            storage_used_fraction: slot.win.storage_used_fraction
            books_folder: slot.win.books_folder
            fonts_folder: slot.win.fonts_folder
            storage_notes: slot.win.storage_notes
            folders_on_card: slot.win.folders_on_card
            return_served: slot.win.return_served
            network_address: slot.win.network_address
            device_page: slot.win.device_page
            onBack: slot.win.fn_show_page(Pages.settings)
            onPaged: (page) => slot.win.raise.device_paged(page)
            onOrientation_chosen: (key) => slot.win.raise.auto_rotate_toggled(key === "auto")
            onSerial_tapped: slot.win.raise.device_serial_tapped()
            onReturn_tapped: slot.win.raise.open_return()
        }
    }
    // qmllint enable unqualified
}
