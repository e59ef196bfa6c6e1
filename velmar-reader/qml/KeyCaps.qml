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

    width: Look.window_width
    height: 1680

    Repeater {
        model: grid.caps

        // A key cell: the toolkit's key at the grid's origin, so its face and
        // touch box take the row's window coordinates unchanged. The row's
        // fields are the key's own (`kind` the glyph, `on` the inverted
        // look); the reader shows no pressed look (the key
        // changes only when the reader publishes).
        delegate: KeyButton {
            id: cell

            readonly property int row: index

            objectName: "KeyCell"
            framed: true
            // The reader's space key carries its word; no number draws a
            // mark of its own.
            space_mark: false
            cap_x: model.cap_x
            cap_y: model.cap_y
            cap_width: model.cap_width
            cap_height: model.cap_height
            hit_x: model.hit_x
            hit_y: model.hit_y
            hit_width: model.hit_width
            hit_height: model.hit_height
            label: model.label
            kind: model.kind
            on: model.on
            locked: model.locked
            onTapped: grid.tapped(cell.row)
        }
    }
}
