// FileListSlot: one entry of `rows`, which holds the rows of the page on
// the glass only (a folder of any size costs eight rows); it places its
// FileListRow by its place on the page and reports the entry's index in
// the whole folder (the page's first row plus its place).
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
    readonly property int row: slot.first_row + slot.index
    signal opened(int row)
    signal menu_pressed(int row)

    FileListRow {
        x: 0
        y: 295 + slot.index * 136
        detail: slot.detail
        name: slot.name
        can_open: slot.can_open
        is_folder: slot.is_folder
        onOpened: slot.opened(slot.row)
        onMenu_pressed: slot.menu_pressed(slot.row)
    }
}
