// IcStartEnd: a bar at the left edge and a chevron pointing left (go to the start).
// Its box is 22 x 28 units; the user sets width and height (22 x 28), not a
// size. Stroked 2 px in `color`.
import QtQuick
import Velmar.Ui
import Velmar.Reader

PathGlyph {
    property color color: Appearance.dark_mode ? "#FFFFFF" : "#000000"

    implicitWidth: 22
    implicitHeight: 28
    view_width: 22
    view_height: 28
    stroke_color: color
    stroke_width: 2
    path: "M 1,0.5 L 1,27.5 M 21,1.5 L 9,14 L 21,26.5"
}
