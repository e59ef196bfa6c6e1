// HomeMenuPointer: the wedge on the Home popup menu box's left or right
// edge, pointing away from the box.
import QtQuick
import Velmar.Ui

PathGlyph {
    property bool pointer_left: true

    width: 9
    height: 25
    view_width: 9
    view_height: 25
    fit: PathGlyph.Whole
    path: pointer_left ? "M 9 0 L 0 12.5 L 9 25" : "M 0 0 L 9 12.5 L 0 25"
    fill_color: Theme.dark_mode ? "#000000" : "#FFFFFF"
    stroke_color: Theme.dark_mode ? "#FFFFFF" : "#000000"
    stroke_width: 3
}
