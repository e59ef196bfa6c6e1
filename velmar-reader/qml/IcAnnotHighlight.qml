// IcAnnotHighlight: a marker pen over a base line.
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
    path: "M 4.2,15.4 L 14,5.6 A 2.2 2.2 0 0 1 17.1,8.7 L 7.3,18.5 L 3.6,19.1 Z M 3.6,21.6 L 20.4,21.6"
}
