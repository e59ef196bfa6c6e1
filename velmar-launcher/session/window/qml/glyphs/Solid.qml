// Solid: the base of the session's filled glyph parts: one path in the
// 24 x 24 grid fitted into the whole `size` square (there is no stroke to
// keep inside), filled with `color` by the non-zero rule.
import QtQuick
import Velmar.Ui
import Velmar.Session

PathGlyph {
    id: glyph

    property real size: 40
    property color color: Style.ink
    property alias commands: glyph.path

    width: size
    height: size
    fit: PathGlyph.Whole
    stroke_width: 0
    fill_color: color
}
