// IcBackspace: a key outline with rounded corners and a hooked arrow pointing left.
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
    path: "M 5,4 L 19,4 Q 22,4 22,7 L 22,17 Q 22,20 19,20 L 5,20 Q 2,20 2,17 L 2,7 Q 2,4 5,4 Z M 17,8 L 17,12 L 7,12 M 10,9 L 7,12 L 10,15"
}
