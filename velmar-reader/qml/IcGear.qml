// IcGear: a gear wheel with eight teeth and a round hole.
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
    path: "M 10.03,4.66 L 9.9,1.2 L 14.1,1.2 L 13.97,4.66 L 15.8,5.42 L 18.15,2.88 L 21.12,5.85 L 18.58,8.2 L 19.34,10.03 L 22.8,9.9 L 22.8,14.1 L 19.34,13.97 L 18.58,15.8 L 21.12,18.15 L 18.15,21.12 L 15.8,18.58 L 13.97,19.34 L 14.1,22.8 L 9.9,22.8 L 10.03,19.34 L 8.2,18.58 L 5.85,21.12 L 2.88,18.15 L 5.42,15.8 L 4.66,13.97 L 1.2,14.1 L 1.2,9.9 L 4.66,10.03 L 5.42,8.2 L 2.88,5.85 L 5.85,2.88 L 8.2,5.42 Z M 12,7.6 A 4.4 4.4 0 1 1 11.99,7.6 Z"
}
