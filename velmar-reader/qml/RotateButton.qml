// RotateButton: the toolbar's rotation button, selected while the rotation sheet is open.
import QtQuick
import Velmar.Ui
import Velmar.Reader

ToolbarButton {
    id: button

    key: "rotate"
    c: 423
    plate_side: 57
    active: button.win.open_panel === "rotate"

    IcRotate {
        size: 57
        color: button.glyph_color
    }
}
