// CollectionNameEntry: the name of a collection being made or renamed,
// while `collection_entry_open` holds. The field opens with
// `collection_entry_text` and then holds what is typed, its cursor
// `collection_entry_mode` bytes in (the old name's length, 0 for a new
// collection); the title and the message are the library's, the action
// button reads `keyboard_action_label`; Cancel reaches
// collection_entry_cancelled, the action collection_entry_accepted with the
// field's text.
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

    title: dialog.win.collection_entry_title
    action_label: dialog.win.keyboard_action_label
    message: dialog.win.collection_entry_message
    is_folder: dialog.win.entry_is_folder
    cursor_position: dialog.win.collection_entry_mode

    onCancel: dialog.win.raise.collection_entry_cancelled()
    onAccept: dialog.win.raise.collection_entry_accepted(dialog.text)
}
