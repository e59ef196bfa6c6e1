// IcPortraitLock: an upright page with a padlock.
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
    path: "M 6.4,2.6 L 17.6,2.6 L 17.6,21.4 L 6.4,21.4 Z M 9.6,13.4 L 14.4,13.4 L 14.4,17.8 L 9.6,17.8 Z M 10.7,13.4 L 10.7,11.8 A 1.3 1.3 0 0 1 13.3,11.8 L 13.3,13.4"
}
