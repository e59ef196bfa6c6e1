// PanelPointer: the wedge of a quick panel's card that points up at the
// status-bar button that opened it, 46 x 16 at y 168: a paper triangle over
// the card's top border, broken under it, and an ink chevron 3 wide over
// that. The panel places it with `x` (the wedge's middle is x + 23).
import QtQuick
import Velmar.Ui
import Velmar.Session

Item {
    y: 168
    width: 46
    height: 16

    PathGlyph {
        objectName: "PointerFill"
        x: 0; y: 0; width: 46; height: 16
        view_width: 28; view_height: 16
        fill_color: Style.ground
        stroke_width: 0
        path: "M 0,16 L 14,1 L 28,16 Z"
    }
    PathGlyph {
        objectName: "PointerLine"
        x: 0; y: 0; width: 46; height: 16
        view_width: 28; view_height: 16
        stroke_color: Style.ink
        stroke_width: 3
        path: "M 1.5,16 L 14,1.5 L 26.5,16"
    }
}
