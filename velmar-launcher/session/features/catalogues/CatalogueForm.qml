// CatalogueForm: a catalogue's address, or what to search it for, while
// `catalogue_form_open` holds. The field opens with `catalogue_form_text`
// (a write of the session shows at once) and then holds what is typed:
// each edit reaches catalogue_form_edited with the field's text, so a check
// that ends after the address changed knows it. The question and the
// message line are the session's (`catalogue_form_title`,
// `catalogue_form_message`); Cancel reaches catalogue_form_cancelled, the
// action catalogue_form_accepted with the field's text.
import QtQuick
import Velmar.Session

EntrySheet {
    id: dialog

    required property WindowModel win

    // The window's text shows in the field, also after typing changed it
    // (a Binding is there again at each new value).
    Binding {
        target: dialog
        property: "text"
        value: dialog.win.catalogue_form_text
    }

    title: dialog.win.catalogue_form_title
    action_label: dialog.win.keyboard_action_label
    message: dialog.win.catalogue_form_message

    onEdited: dialog.win.raise.catalogue_form_edited(dialog.text)
    onCancel: dialog.win.raise.catalogue_form_cancelled()
    onAccept: dialog.win.raise.catalogue_form_accepted(dialog.text)
}
