// PlaceEntry: the weather's "Which town?" while `place_entry_open` holds.
// The field is `place_entry_text` both ways (typing writes it, a write of
// the session shows at once); the message line is the place search's
// status; Cancel and the action reach place_entry_cancelled and
// place_entry_accepted. The action button reads `keyboard_action_label`,
// like the keyboard's action key.
import QtQuick
import Velmar.Session

EntrySheet {
    id: dialog

    required property WindowModel win

    // The window's text shows in the field, also after typing wrote it (a
    // Binding, unlike a property binding, outlives that write).
    Binding {
        target: dialog
        property: "text"
        value: dialog.win.place_entry_text
    }
    onTextChanged: if (dialog.win.place_entry_text !== dialog.text) dialog.win.place_entry_text = dialog.text

    action_label: dialog.win.keyboard_action_label
    message: dialog.win.weather_search_message

    onCancel: dialog.win.raise.place_entry_cancelled()
    onAccept: dialog.win.raise.place_entry_accepted()
}
