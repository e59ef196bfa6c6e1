// IcAnnotNote: a note page with a folded corner and two text lines.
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
    path: "M 4.4,3.2 L 14.2,3.2 L 19.6,8.6 L 19.6,20.8 L 4.4,20.8 Z M 14.2,3.2 L 14.2,8.6 L 19.6,8.6 M 7.6,12.4 L 15.2,12.4 M 7.6,16 L 12.8,16"
}
