// The book glyph shown where a book has no cover.
import QtQuick
import Velmar.Ui

PathGlyph {
    property real size: 40
    width: size; height: size
    view_width: 24; view_height: 24
    stroke_color: Look.ink
    stroke_width: 1.9
    fit: PathGlyph.Whole
    path: "M 4.5 3.5 L 19.5 3.5 L 19.5 20.5 L 4.5 20.5 Z M 8.2 3.5 L 8.2 20.5 "
          + "M 10.8 8.4 L 16.6 8.4 M 10.8 12 L 16.6 12 M 10.8 15.6 L 14.4 15.6"
}
