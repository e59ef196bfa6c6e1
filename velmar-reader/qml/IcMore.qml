// IcMore: three dots in a row.
// A fill icon: the path is filled in `color`, with no stroke and no inset.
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
    path: "M 4,9.9 A 2.1 2.1 0 1 1 3.99,9.9 Z M 12,9.9 A 2.1 2.1 0 1 1 11.99,9.9 Z M 20,9.9 A 2.1 2.1 0 1 1 19.99,9.9 Z"
}
