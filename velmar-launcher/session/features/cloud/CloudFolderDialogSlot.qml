// CloudFolderDialogSlot: the root's slot 63 of 67 (InnerMainWindow places it),
// "CloudFolderDialog", with its condition and its page's bindings to the window.
import QtQuick
import Velmar.Session

RootSlot {
    id: slot

    required property WindowModel win
    required property bool locked

    name: "CloudFolderDialog"
    active: slot.win.cloud_folder_entry_open && !slot.locked
    sourceComponent: Component { CloudFolderEntry { win: slot.win } } // qmllint disable unqualified
}
