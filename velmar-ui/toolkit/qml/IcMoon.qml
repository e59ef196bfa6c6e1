// IcMoon: a crescent moon.
// Always in the theme's ink (it has no colour of its own); stroked 1.9 px,
// and filled while `filled`.
import QtQuick
import Velmar.Ui

PathGlyph {
    property real size: 40
    property bool filled: false

    width: size
    height: size
    stroke_color: Look.ink
    stroke_width: 1.9
    fill_color: filled ? Look.ink : "transparent"
    path: "M 18.4,15.6 A 7.6 7.6 0 1 1 8.6,5.4 A 8.2 8.2 0 0 0 18.4,15.6 Z"
}
