// IcBattery: a battery outline with its terminal nub on the right.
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
    path: "M 2.6,7.9 L 18.4,7.9 L 18.4,16.1 L 2.6,16.1 Z M 19.4,10.4 L 21.2,10.4 L 21.2,13.6 L 19.4,13.6 Z"
}
