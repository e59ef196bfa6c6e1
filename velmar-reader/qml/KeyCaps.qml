// KeyCaps: the keys of the on-screen keyboard, one cell per row of `caps`.
//
// The reader lays the keyboard out; every row already carries the key's face
// box and its touch box in window coordinates, so the grid only draws each
// key where its row says and turns a tap into the row's index. The touch box
// is usually larger than the face, so taps in the gaps still land on a key;
// where two touch boxes overlap, the later row lies on top and wins.
//
// A publish that changes one row updates that cell alone (the list model
// announces changed rows only), so a tap on Shift repaints Shift, not the
// grid.
import QtQuick
import Velmar.Ui
import Velmar.Reader

Item {
    id: grid

    // The keys (a row list of KeyCap from the window).
    property var caps: null

    // A tap on a key: the key's row index in `caps`.
    signal tapped(int index)

    width: 1264
    height: 1680

    Repeater {
        model: grid.caps

        // A key cell: a container at the grid's origin, so the face and the
        // touch area take the row's window coordinates unchanged.
        delegate: Item {
            id: cell

            readonly property int row: index

            objectName: "KeyCell"
            x: 0
            y: 0
            width: 0
            height: 0

            KeyFace {
                objectName: "KeyFace"
                x: model.x + 6
                y: model.y + 7
                width: model.width - 12
                height: model.height - 14
                box_width: model.width
                label: model.label
                glyph: model.code
                active: model.engaged
                locked: model.locked
            }

            // No pressed look: the key changes only when the reader publishes.
            TouchArea {
                objectName: "KeyTouch"
                x: model.hit_x
                y: model.hit_y
                width: model.hit_width
                height: model.hit_height
                onClicked: grid.tapped(cell.row)
            }
        }
    }
}
