// Solid: a filled path whose data its user supplies (`path`), in the icons'
// 24-unit box; filled in `color`, no stroke, no inset. Empty until a path is
// set.
import QtQuick
import Velmar.Ui
import Velmar.Reader

PathGlyph {
    property real size: 40
    property color color: Appearance.dark_mode ? "#FFFFFF" : "#000000"

    width: size
    height: size
    fill_color: color
    stroke_width: 0
}
