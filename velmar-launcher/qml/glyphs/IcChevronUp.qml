// IcChevronUp: an open chevron pointing up, the mark of something folded
// out. A line glyph: stroked 1.9 wide in `color`, never filled.
import QtQuick
import Velmar.Ui
import Velmar.Session

PathGlyph {
    property real size: 40
    property color color: Style.ink

    width: size
    height: size
    stroke_color: color
    stroke_width: 1.9
    path: "M 5.5 14.5 L 12 8 L 18.5 14.5"
}
