// CollectionChooserSheetSlot: the root's slot 58 of 67 (InnerMainWindow places it),
// "CollectionChooserSheet", with its condition and its page's bindings to the window.
import QtQuick
import Velmar.Session

RootSlot {
    id: slot

    required property WindowModel win
    required property bool locked

    name: "CollectionChooserSheet"
    active: slot.win.chooser_collection !== "" && !slot.locked
    sourceComponent: Component { CollectionChooserSheet { win: slot.win } } // qmllint disable unqualified
}
