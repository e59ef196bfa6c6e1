// PlaceEntryDialogSlot: the root's slot 61 of 67 (InnerMainWindow places it),
// "PlaceEntryDialog", with its condition and its page's bindings to the window.
import QtQuick
import Velmar.Session

RootSlot {
    id: slot

    required property WindowModel win
    required property bool locked

    name: "PlaceEntryDialog"
    active: slot.win.place_entry_open && !slot.locked
    sourceComponent: Component { PlaceEntry { win: slot.win } } // qmllint disable unqualified
}
