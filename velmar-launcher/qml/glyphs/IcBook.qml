// IcBook: a closed book (cover, spine and three text lines), the placeholder
// of a cover frame without a picture and the Home card's book mark.
// A line glyph: stroked, never filled; the stroke keeps its width whatever
// the size, and the drawing is fitted inside the stroke.
import QtQuick
import Velmar.Ui
import Velmar.Session

PathGlyph {
    property real stroke_weight: 1.9
    property real size: 40
    property color color: Style.ink

    width: size
    height: size
    stroke_color: color
    stroke_width: stroke_weight
    path: "M 4.5,3.5 L 19.5,3.5 L 19.5,20.5 L 4.5,20.5 Z M 8.2,3.5 L 8.2,20.5 M 10.8,8.4 L 16.6,8.4 M 10.8,12 L 16.6,12 M 10.8,15.6 L 14.4,15.6"
}
