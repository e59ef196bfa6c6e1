// CloudFolderEntry: the cloud folder's path while `cloud_folder_entry_open`
// holds, with its fixed question and hint. The field opens with
// `cloud_folder_entry_text` and then holds what is typed; Cancel reaches
// cloud_folder_entry_cancelled, the action cloud_folder_entry_accepted with
// the field's text.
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

    title: "Cloud folder path"
    action_label: dialog.win.keyboard_action_label
    message: "Leave empty to use the account root."

    onCancel: dialog.win.raise.cloud_folder_entry_cancelled()
    onAccept: dialog.win.raise.cloud_folder_entry_accepted(dialog.text)
}
