// IcStats: a base line with three bars, the mark of reading statistics.
// The bars' outlines are open at the bottom; filled, each one closes along
// the base line and shows as a solid bar.
import QtQuick
import Velmar.Ui
import Velmar.Session

PathGlyph {
    property bool filled: false
    property real size: 40
    property color color: Style.ink

    width: size
    height: size
    stroke_color: color
    stroke_width: 1.9
    fill_color: filled ? color : "transparent"
    path: "M 4.4 20 L 19.6 20 M 6 20 L 6 9.4 L 9 9.4 L 9 20 M 10.5 20 L 10.5 6.2 L 13.5 6.2 L 13.5 20 M 15 20 L 15 11.6 L 18 11.6 L 18 20"
}
