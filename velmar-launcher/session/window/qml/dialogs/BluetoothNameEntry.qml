// BluetoothNameEntry: the device's Bluetooth name while
// `bluetooth_name_entry_open` holds. No supported session device has
// Bluetooth, so nothing opens it; it is built from the window's properties
// all the same. The field is `bluetooth_name_entry_text` both ways; Cancel
// and the action reach bluetooth_name_entry_cancelled and
// bluetooth_name_entry_accepted.
import QtQuick
import Velmar.Session

EntrySheet {
    id: dialog

    required property WindowModel win

    Binding {
        target: dialog
        property: "text"
        value: dialog.win.bluetooth_name_entry_text
    }
    onTextChanged: if (dialog.win.bluetooth_name_entry_text !== dialog.text) dialog.win.bluetooth_name_entry_text = dialog.text

    title: "Bluetooth name"
    action_label: dialog.win.keyboard_action_label
    message: dialog.win.bluetooth_name_entry_message

    onCancel: dialog.win.raise.bluetooth_name_entry_cancelled()
    onAccept: dialog.win.raise.bluetooth_name_entry_accepted()
}
