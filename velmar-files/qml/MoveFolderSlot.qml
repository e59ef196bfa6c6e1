// MoveFolderSlot: one entry of the Move page's folders, which holds the
// folders of the page shown only; it places its row by its place on the
// page and reports the folder's index in the whole list.
import QtQuick
import Velmar.Ui

Item {
    id: slot

    required property int index
    required property string label
    required property bool here
    required property int first_row
    signal chosen(int row)

    MoveFolderRow {
        x: 0
        y: 335 + slot.index * 136
        label: slot.label
        here: slot.here
        onChosen: slot.chosen(slot.first_row + slot.index)
    }
}
