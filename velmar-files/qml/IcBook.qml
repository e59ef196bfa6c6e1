// IcBook: a book: a cover with a spine line near its left edge and three text lines. One path in a 24 x 24 view box stroked 1.9 wide over the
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
    path: "M 4.5 3.5 L 19.5 3.5 L 19.5 20.5 L 4.5 20.5 Z M 8.2 3.5 L 8.2 20.5 M 10.8 8.4 L 16.6 8.4 M 10.8 12 L 16.6 12 M 10.8 15.6 L 14.4 15.6"
}
