// ChevronUpGlyph: a chevron pointing up, stroked 1.9 px and fitted into its
// size less the stroke, the mirror of the shared IcChevronDown.
import QtQuick
import Velmar.Ui

PathGlyph {
    property real size: 40
    property color color: Look.ink

    width: size
    height: size
    stroke_color: color
    stroke_width: 1.9
    path: "M 5.5,14.5 L 12,8 L 18.5,14.5"
}
