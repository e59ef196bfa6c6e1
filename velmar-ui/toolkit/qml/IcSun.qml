// IcSun: the sun's disc.
// Stroked 1.9 px in `color`; while `filled` the disc is also filled with it.
import QtQuick
import Velmar.Ui

PathGlyph {
    id: glyph
    property real size: 40
    property color color: Look.ink
    // The files screens' name for the same colour.
    property alias colour: glyph.color
    property bool filled: true

    width: size
    height: size
    stroke_color: color
    stroke_width: 1.9
    fill_color: filled ? color : "transparent"
    path: "M 12,7.6 A 4.4 4.4 0 1 1 11.99,7.6 Z"
}
