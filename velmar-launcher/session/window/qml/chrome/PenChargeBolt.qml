// PenChargeBolt: the lightning bolt in the pen ring while the pen is
// attached: a filled polygon in a 24 x 24 view box, 88 x 88, which the ring
// places at (-9.8, -12) so that its middle lies on the ring's (32, 32). Ink.
import QtQuick
import Velmar.Ui
import Velmar.Session

PathGlyph {
    objectName: "PenChargeBolt"
    width: 88
    height: 88
    view_width: 24
    view_height: 24
    fit: PathGlyph.Whole
    path: "M 12.8 9.4 L 8.0 12.3 L 10.6 12.3 L 9.3 14.6 L 14.8 11.4 L 12.0 11.4 Z"
    stroke_width: 0
    fill_color: Style.ink
}
