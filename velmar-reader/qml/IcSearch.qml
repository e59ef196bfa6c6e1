// IcSearch: a magnifying glass.
// A stroke icon: the path is stroked 1.9 px wide in `color`, never filled.
import QtQuick
import Velmar.Ui
import Velmar.Reader

PathGlyph {
    property real size: 40
    property color color: Appearance.dark_mode ? "#FFFFFF" : "#000000"

    width: size
    height: size
    stroke_color: color
    stroke_width: 1.9
    path: "M 10.6,4.4 A 6.2 6.2 0 1 1 10.59,4.4 Z M 15.1,15.1 L 20,20"
}
