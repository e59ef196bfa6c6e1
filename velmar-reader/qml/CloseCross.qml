// CloseCross: the cross of a full-window sheet's close box: two strokes
// corner to corner of a 30 x 30 box, 2 wide in ink, butt ends.
import QtQuick
import Velmar.Ui
import Velmar.Reader

PathGlyph {
    width: 30
    height: 30
    view_width: 30
    view_height: 30
    fit: PathGlyph.Whole
    stroke_color: Appearance.dark_mode ? "#FFFFFF" : "#000000"
    stroke_width: 2
    path: "M 1,1 L 29,29 M 29,1 L 1,29"
}
