// BluetoothNameEntry: the device's Bluetooth name while
// `bluetooth_name_entry_open` holds. No supported session device has
// Bluetooth, so nothing opens it; it is built from the window's properties
// all the same. The field opens with `bluetooth_name_entry_text` and owns
// what is typed; Cancel reaches bluetooth_name_entry_cancelled, the action
// bluetooth_name_entry_accepted with the name typed.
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

    title: "Bluetooth name"
    action_label: dialog.win.keyboard_action_label
    message: dialog.win.bluetooth_name_entry_message

    onCancel: dialog.win.raise.bluetooth_name_entry_cancelled()
    onAccept: dialog.win.raise.bluetooth_name_entry_accepted(dialog.text)
}
