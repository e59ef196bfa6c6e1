// CloudFolderEntry: the cloud folder's path while `cloud_folder_entry_open`
// holds, with its fixed question and hint. The field is
// `cloud_folder_entry_text` both ways; Cancel and the action reach
// cloud_folder_entry_cancelled and cloud_folder_entry_accepted.
import QtQuick
import Velmar.Session

EntrySheet {
    id: dialog

    required property WindowModel win

    Binding {
        target: dialog
        property: "text"
        value: dialog.win.cloud_folder_entry_text
    }
    onTextChanged: if (dialog.win.cloud_folder_entry_text !== dialog.text) dialog.win.cloud_folder_entry_text = dialog.text

    title: "Cloud folder path"
    action_label: dialog.win.keyboard_action_label
    message: "Leave empty to use the account root."

    onCancel: dialog.win.raise.cloud_folder_entry_cancelled()
    onAccept: dialog.win.raise.cloud_folder_entry_accepted()
}
