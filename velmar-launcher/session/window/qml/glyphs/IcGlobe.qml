// IcGlobe: a globe: a circle (left open 0.01 short of its start at the
// top), the equator and a pair of meridians.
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
    path: "M 12 3 Q 15.7272 3.0021 18.3616 5.6387 Q 20.996 8.2753 20.995 12.0025 Q 20.994 15.7297 18.3581 18.3648 Q 15.7222 21 11.995 21 Q 8.2678 21 5.6319 18.3648 Q 2.996 15.7297 2.995 12.0025 Q 2.994 8.2753 5.6284 5.6387 Q 8.2628 3.0021 11.99 3 M 3 12 L 21 12 M 12 3 C 6 7 6 17 12 21 C 18 17 18 7 12 3"
}
