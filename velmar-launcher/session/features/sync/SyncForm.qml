// SyncForm: one field of the reading-progress sync account (the server,
// the user name or the password) while `sync_form_open` holds. The field
// opens with `sync_form_text` and then holds what is typed: each edit
// raises sync_form_edited and the action sync_form_accepted, both with the
// field's text; the question and the error line are the session's. For the
// password (`sync_form_secret`) the typed characters are never drawn: the
// field shows `sync_form_echo`, which the session rewrites on each edit.
import QtQuick
import Velmar.Session

EntrySheet {
    id: dialog

    required property WindowModel win

    Binding {
        target: dialog
        property: "text"
        value: dialog.win.sync_form_text
    }

    title: dialog.win.sync_form_prompt
    action_label: dialog.win.keyboard_action_label
    message: dialog.win.sync_form_error
    echo: dialog.win.sync_form_echo
    secret: dialog.win.sync_form_secret

    onCancel: dialog.win.raise.sync_form_cancelled()
    onAccept: dialog.win.raise.sync_form_accepted(dialog.text)
    onEdited: dialog.win.raise.sync_form_edited(dialog.text)
}
