// IcAnnotations: a page with a folded corner and three text lines.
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
    path: "M 4.2,3.4 L 14.6,3.4 L 19.8,8.6 L 19.8,20.6 L 4.2,20.6 Z M 14.6,3.4 L 14.6,8.6 L 19.8,8.6 M 7.6,12.2 L 16.4,12.2 M 7.6,15.4 L 16.4,15.4 M 7.6,18.6 L 12.4,18.6"
}
