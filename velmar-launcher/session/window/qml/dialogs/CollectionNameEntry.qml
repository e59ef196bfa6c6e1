// CollectionNameEntry: the name of a collection being made or renamed,
// while `collection_entry_open` holds. The field is `collection_entry_text`
// both ways, its cursor starts `collection_entry_mode` bytes in (the old
// name's length, 0 for a new collection); the title and the message are
// the session's, the action button reads `keyboard_action_label`; Cancel and
// the action reach collection_entry_cancelled and collection_entry_accepted.
import QtQuick
import Velmar.Session

RenameSheet {
    id: dialog

    required property WindowModel win

    Binding {
        target: dialog
        property: "text"
        value: dialog.win.collection_entry_text
    }
    onTextChanged: if (dialog.win.collection_entry_text !== dialog.text) dialog.win.collection_entry_text = dialog.text

    title: dialog.win.collection_entry_title
    action_label: dialog.win.keyboard_action_label
    message: dialog.win.collection_entry_message
    is_folder: dialog.win.entry_is_folder
    cursor_position: dialog.win.collection_entry_mode

    onCancel: dialog.win.raise.collection_entry_cancelled()
    onAccept: dialog.win.raise.collection_entry_accepted()
}
