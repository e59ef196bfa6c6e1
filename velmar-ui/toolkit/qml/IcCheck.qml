// IcCheck: the check mark of a ticked menu row, stroked 1.9 px and fitted
// into its size less the stroke.
import QtQuick
import Velmar.Ui

PathGlyph {
    property real size: 24
    property color color: Look.ink

    width: size
    height: size
    stroke_color: color
    stroke_width: 1.9
    path: "M 5,12.6 L 9.8,17.4 L 19,6.6"
}
