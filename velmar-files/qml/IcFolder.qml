// IcFolder: a folder outline with its tab at the top left. One path in a 24 x 24 view box stroked 1.9 wide over the
// whole square box of `size`, never filled.
import QtQuick
import Velmar.Ui

PathGlyph {
    property real size: 40
    property color colour: Look.ink

    width: size
    height: size
    fit: PathGlyph.Whole
    stroke_color: colour
    stroke_width: 1.9
    miter_limit: 4
    path: "M 3.2 6.4 L 9.6 6.4 L 11.4 8.6 L 20.8 8.6 L 20.8 18.6 L 3.2 18.6 Z"
}
