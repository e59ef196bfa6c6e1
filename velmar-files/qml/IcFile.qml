// IcFile: a page with three text lines, the last shorter. One path in a 24 x 24 view box stroked 1.9 wide over the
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
    path: "M 5.5 3.5 L 18.5 3.5 L 18.5 20.5 L 5.5 20.5 Z M 8.4 8 L 15.6 8 M 8.4 11.5 L 15.6 11.5 M 8.4 15 L 12.6 15"
}
