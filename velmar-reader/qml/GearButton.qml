// GearButton: the toolbar's settings button; never drawn selected.
import QtQuick
import Velmar.Ui
import Velmar.Reader

ToolbarButton {
    id: button

    key: "gear"
    c: 160
    plate_side: 53.4
    active: false

    IcGear {
        size: 53.4
        color: button.glyph_color
    }
}
