// IcArrowRight: an arrow to the right.
// A stroke icon: the path is stroked 1.9 px wide in `color`, never filled.
import QtQuick
import Velmar.Ui

PathGlyph {
    id: glyph
    property real size: 40
    property color color: Look.ink
    // The files screens' name for the same colour.
    property alias colour: glyph.color

    width: size
    height: size
    stroke_color: color
    stroke_width: 1.9
    path: "M 3,12 L 21,12 M 16,7 L 21,12 L 16,17"
}
