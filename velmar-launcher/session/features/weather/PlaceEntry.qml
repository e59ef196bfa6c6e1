// PlaceEntry: the weather's "Which town?" while `place_entry_open` holds.
// The field opens with `place_entry_text` (a write of the session shows at
// once) and then holds what is typed; the message line is the place
// search's status; Cancel reaches place_entry_cancelled, the action
// place_entry_accepted with the field's text. The action button reads
// `keyboard_action_label`, like the keyboard's action key.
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
        value: dialog.win.place_entry_text
    }

    action_label: dialog.win.keyboard_action_label
    message: dialog.win.weather_search_message

    onCancel: dialog.win.raise.place_entry_cancelled()
    onAccept: dialog.win.raise.place_entry_accepted(dialog.text)
}
