// FileListSlot: one entry of `rows`; it makes its FileListRow only while
// the entry's index falls on the current page, and places it by index.
import QtQuick
import Velmar.Ui

Item {
    id: slot

    required property int index
    required property string detail
    required property string name
    required property bool can_open
    required property bool is_folder
    required property int first_row
    required property int page
    signal opened(int row)
    signal menu_pressed(int row)

    Loader {
        active: slot.index >= slot.first_row && slot.index < slot.first_row + Theme.rows_per_page
        sourceComponent: FileListRow {
            x: 0
            y: 295 + Math.trunc((slot.index - slot.page * Theme.rows_per_page) * 136)
            detail: slot.detail
            name: slot.name
            can_open: slot.can_open
            is_folder: slot.is_folder
            onOpened: slot.opened(slot.index)
            onMenu_pressed: slot.menu_pressed(slot.index)
        }
    }
}
