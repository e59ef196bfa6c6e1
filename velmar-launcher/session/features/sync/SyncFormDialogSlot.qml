// SyncFormDialogSlot: the root's slot 65 of 67 (InnerMainWindow places it),
// "SyncFormDialog", with its condition and its page's bindings to the window.
import QtQuick
import Velmar.Session

RootSlot {
    id: slot

    required property WindowModel win
    required property bool locked

    name: "SyncFormDialog"
    active: slot.win.sync_form_open && !slot.locked
    sourceComponent: Component { SyncForm { win: slot.win } } // qmllint disable unqualified
}
