// CatalogueForm: a catalogue's address, or what to search it for, while
// `catalogue_form_open` holds. The field is `catalogue_form_text` both
// ways; the question and the message line are the session's
// (`catalogue_form_title`, `catalogue_form_message`); Cancel and the action
// reach catalogue_form_cancelled and catalogue_form_accepted.
import QtQuick
import Velmar.Session

EntrySheet {
    id: dialog

    required property WindowModel win

    Binding {
        target: dialog
        property: "text"
        value: dialog.win.catalogue_form_text
    }
    onTextChanged: if (dialog.win.catalogue_form_text !== dialog.text) dialog.win.catalogue_form_text = dialog.text

    title: dialog.win.catalogue_form_title
    action_label: dialog.win.keyboard_action_label
    message: dialog.win.catalogue_form_message

    onCancel: dialog.win.raise.catalogue_form_cancelled()
    onAccept: dialog.win.raise.catalogue_form_accepted()
}
