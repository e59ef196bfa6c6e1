// MoveFolderSlot: one entry of the Move page's folders; it makes its row
// only while the entry falls on the page shown, and places it by index.
import QtQuick
import Velmar.Ui

Item {
    id: slot

    required property int index
    required property string label
    required property bool here
    required property int first_row
    signal chosen(int row)

    Loader {
        active: slot.index >= slot.first_row && slot.index < slot.first_row + Theme.rows_per_page
        sourceComponent: MoveFolderRow {
            x: 0
            y: 335 + (slot.index - slot.first_row) * 136
            label: slot.label
            here: slot.here
            onChosen: slot.chosen(slot.index)
        }
    }
}
