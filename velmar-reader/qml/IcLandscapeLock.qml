// IcLandscapeLock: a landscape page with a padlock.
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
    path: "M 2.6,6.4 L 21.4,6.4 L 21.4,17.6 L 2.6,17.6 Z M 9.6,11 L 14.4,11 L 14.4,15.4 L 9.6,15.4 Z M 10.7,11 L 10.7,9.4 A 1.3 1.3 0 0 1 13.3,9.4 L 13.3,11"
}
