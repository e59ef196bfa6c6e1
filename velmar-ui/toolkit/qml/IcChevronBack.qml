// IcChevronBack: a chevron pointing left.
// A stroke icon: the path is stroked 1.9 px wide in `color`, never filled.
import QtQuick
import Velmar.Ui

PathGlyph {
    property real size: 40
    property color color: Look.ink

    width: size
    height: size
    stroke_color: color
    stroke_width: 1.9
    path: "M 14.5,5.5 L 8,12 L 14.5,18.5"
}
