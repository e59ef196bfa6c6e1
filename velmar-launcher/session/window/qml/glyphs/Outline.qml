// Outline: the base of the session's stroked line glyphs. A glyph built on
// it gives its path (`commands`, SVG path data in a 24 x 24 grid: moves,
// lines, curves, arcs and closes); the base fits the grid into the
// `size` square less the stroke, inset by half a stroke, so the stroke
// never leaves the square, and strokes it `stroke_weight` wide (1.9 unless
// the glyph says otherwise) whatever the size: butt caps, mitred joins with
// a limit of 4, no fill.
//
// This is the one glyph frame of the session: its line glyphs and the
// "outline" glyph base are this component on the toolkit's PathGlyph.
import QtQuick
import Velmar.Ui
import Velmar.Session

PathGlyph {
    id: glyph

    property real size: 40
    property color color: Style.ink
    property real stroke_weight: 1.9
    property alias commands: glyph.path

    width: size
    height: size
    stroke_color: color
    stroke_width: stroke_weight
}
