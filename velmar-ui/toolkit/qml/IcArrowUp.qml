// IcArrowUp: an arrow upwards.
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
    path: "M 12,19.4 L 12,4.6 M 6.2,10.4 L 12,4.6 L 17.8,10.4"
}
