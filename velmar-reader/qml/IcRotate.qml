// IcRotate: a device tilted to the left with a circular arrow over its upper right.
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
    path: "M 3.69,9.25 L 9.26,5.35 A 1.6 1.6 0 0 1 11.48,5.74 L 17.91,14.92 A 1.6 1.6 0 0 1 17.51,17.15 L 11.94,21.05 A 1.6 1.6 0 0 1 9.72,20.66 L 3.29,11.48 A 1.6 1.6 0 0 1 3.69,9.25 Z M 14.6,2.6 A 8 8 0 0 1 21.6,8.2 M 21.6,8.2 L 22.6,4.4 M 21.6,8.2 L 18,7"
}
