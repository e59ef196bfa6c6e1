// IcSunRays: the sun's eight rays, drawn over an IcSun of the same size.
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
    path: "M 12,1.4 L 12,4 M 12,20 L 12,22.6 M 1.4,12 L 4,12 M 20,12 L 22.6,12 M 4.5,4.5 L 6.3,6.3 M 17.7,17.7 L 19.5,19.5 M 19.5,4.5 L 17.7,6.3 M 6.3,17.7 L 4.5,19.5"
}
