// CollectionNameDialogSlot: the root's slot 60 of 67 (InnerMainWindow places it),
// "CollectionNameDialog", with its condition and its page's bindings to the window.
import QtQuick
import Velmar.Session

RootSlot {
    id: slot

    required property WindowModel win
    required property bool locked

    name: "CollectionNameDialog"
    active: slot.win.collection_entry_open && !slot.locked
    sourceComponent: Component { CollectionNameEntry { win: slot.win } } // qmllint disable unqualified
}
