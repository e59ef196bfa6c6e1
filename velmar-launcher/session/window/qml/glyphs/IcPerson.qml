// IcPerson: a head (a circle left open at its top) above a pair of
// shoulders.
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
    path: "M 12 3 Q 13.6561 3.0021 14.8261 4.1742 Q 15.996 5.3464 15.995 7.0025 Q 15.994 8.6586 14.8225 9.8293 Q 13.6511 11 11.995 11 Q 10.3389 11 9.1675 9.8293 Q 7.996 8.6586 7.995 7.0025 Q 7.994 5.3464 9.1639 4.1742 Q 10.3339 3.0021 11.99 3 M 4 21 L 4 18 C 4 12 20 12 20 18 L 20 21"
}
