// HomeMenuPointer: the wedge on the Home popup menu box's left or right
// edge, pointing away from the box.
import QtQuick
import Velmar.Ui
import Velmar.Session

PathGlyph {
    property bool pointer_left: true

    width: 9
    height: 25
    view_width: 9
    view_height: 25
    fit: PathGlyph.Whole
    path: pointer_left ? "M 9 0 L 0 12.5 L 9 25" : "M 0 0 L 9 12.5 L 0 25"
    fill_color: Style.ground
    stroke_color: Style.ink
    stroke_width: 3
}
