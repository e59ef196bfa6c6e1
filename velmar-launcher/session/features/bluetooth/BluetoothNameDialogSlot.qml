// BluetoothNameDialogSlot: the root's slot 64 of 67 (InnerMainWindow places it),
// "BluetoothNameDialog", with its condition and its page's bindings to the window.
import QtQuick
import Velmar.Session

RootSlot {
    id: slot

    required property WindowModel win
    required property bool locked

    name: "BluetoothNameDialog"
    active: slot.win.bluetooth_name_entry_open && !slot.locked
    sourceComponent: Component { BluetoothNameEntry { win: slot.win } } // qmllint disable unqualified
}
