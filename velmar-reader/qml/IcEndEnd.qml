// IcEndEnd: a chevron pointing right and a bar at the right edge (go to the end).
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
    path: "M 21,0.5 L 21,27.5 M 1,1.5 L 13,14 L 1,26.5"
}
