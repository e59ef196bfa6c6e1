// The row chevron, pointing right.
import QtQuick
import Velmar.Ui

PathGlyph {
    property real size: 32
    property color color: "black"
    width: size
    height: size
    stroke_color: color
    stroke_width: 1.9
    path: "M 9.5,5.5 L 16,12 L 9.5,18.5"
}
