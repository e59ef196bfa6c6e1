// IcAnnotBookmark: a bookmark ribbon with a notch at the bottom.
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
    path: "M 6.6,3.2 L 17.4,3.2 L 17.4,20.8 L 12,15.8 L 6.6,20.8 Z"
}
