// MoveFolderSlot: one of the Move page's eight places, showing the folder
// `folder` of the whole list (its record read from there), placed by its
// place on the page shown; a tap reports the folder's index in the whole
// list.
import QtQuick
import Velmar.Ui

Item {
    id: slot

    property int folder: 0
    property int first_row: 0
    property var record: ({})
    signal chosen(int row)

    x: 0; y: 0; width: 0; height: 0

    MoveFolderRow {
        x: 0
        y: 335 + (slot.folder - slot.first_row) * 136
        label: slot.record.label !== undefined ? slot.record.label : ""
        here: slot.record.here === true
        onChosen: slot.chosen(slot.folder)
    }
}
