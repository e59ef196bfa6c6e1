// CatalogueFormDialogSlot: the root's slot 62 of 67 (InnerMainWindow places it),
// "CatalogueFormDialog", with its condition and its page's bindings to the window.
import QtQuick
import Velmar.Session

RootSlot {
    id: slot

    required property WindowModel win
    required property bool locked

    name: "CatalogueFormDialog"
    active: slot.win.catalogue_form_open && !slot.locked
    sourceComponent: Component { CatalogueForm { win: slot.win } } // qmllint disable unqualified
}
