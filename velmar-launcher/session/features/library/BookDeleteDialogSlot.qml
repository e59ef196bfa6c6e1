// BookDeleteDialogSlot: the root's slot 59 of 67 (InnerMainWindow places it),
// "BookDeleteDialog", with its condition and its page's bindings to the window.
import QtQuick
import Velmar.Session

RootSlot {
    id: slot

    required property WindowModel win
    required property bool locked

    name: "BookDeleteDialog"
    active: slot.win.opening_title !== "" && !slot.locked
    sourceComponent: Component { BookDeleteDialog { win: slot.win } } // qmllint disable unqualified
}
