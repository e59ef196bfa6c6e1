// IcChevronUp: a chevron pointing up, the mirror of IcChevronDown.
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
    path: "M 5.5,14.5 L 12,8 L 18.5,14.5"
}
