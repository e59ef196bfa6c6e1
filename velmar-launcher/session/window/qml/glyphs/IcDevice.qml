// IcDevice: a tablet: its body, its screen and a short home line.
// Drawn in the text colour, which follows the theme; there is no colour
// to set.
import QtQuick
import Velmar.Ui
import Velmar.Session

PathGlyph {
    property real size: 40

    width: size
    height: size
    stroke_color: Style.text_color
    stroke_width: 1.9
    path: "M 5 2 L 19 2 L 19 22 L 5 22 Z M 8 5 L 16 5 L 16 17 L 8 17 Z M 11 20 L 13 20"
}
