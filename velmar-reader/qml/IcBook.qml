// IcBook: a closed book: cover, spine and three text lines.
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
    path: "M 4.5,3.5 L 19.5,3.5 L 19.5,20.5 L 4.5,20.5 Z M 8.2,3.5 L 8.2,20.5 M 10.8,8.4 L 16.6,8.4 M 10.8,12 L 16.6,12 M 10.8,15.6 L 14.4,15.6"
}
