// IcChevronUp: an open chevron pointing up. One path in a 24 x 24 view box stroked 1.9 wide over the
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
    path: "M 5.5 14.5 L 12 8 L 18.5 14.5"
}
