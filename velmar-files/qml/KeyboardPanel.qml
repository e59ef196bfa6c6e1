// KeyboardPanel: the on-screen keyboard under the name sheet: a paper band
// from `band_top` to the window's bottom with a 1-pixel divider rule along
// its top, and one shared KeyButton per row of `keys` (framed, its glyph
// over the whole 52-pixel box), placed by the row's own boxes. A tap
// reports the key's number; taps on the band between keys go nowhere.
import QtQuick
import Velmar.Ui

Item {
    id: panel

    property var keys
    property real band_top: 1160
    signal tapped(int key)

    width: Look.window_width
    height: 1680

    Rectangle {
        objectName: "KeyboardBand"
        x: 0; y: panel.band_top; width: Look.window_width; height: 1680 - panel.band_top
        color: Look.paper
        Rectangle { objectName: "KeyboardRule"; x: 0; y: 0; width: Look.window_width; height: 1; color: Look.rule }
        TouchArea { x: 0; y: 0; width: Look.window_width; height: 1680 - panel.band_top }
    }
    Repeater {
        model: panel.keys
        delegate: KeyButton {
            id: face
            required property int index
            required property var model
            framed: true
            glyph_fit: PathGlyph.Whole
            kind: face.model.kind
            label: face.model.label
            cap_x: face.model.cap_x
            cap_y: face.model.cap_y
            cap_width: face.model.cap_width
            cap_height: face.model.cap_height
            hit_x: face.model.hit_x
            hit_y: face.model.hit_y
            hit_width: face.model.hit_width
            hit_height: face.model.hit_height
            on: face.model.on
            locked: face.model.locked
            pressed: face.model.pressed
            onTapped: panel.tapped(face.index)
        }
    }
}
