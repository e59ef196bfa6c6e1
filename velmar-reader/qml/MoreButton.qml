// MoreButton: the toolbar's more button; never drawn selected.
import QtQuick
import Velmar.Ui
import Velmar.Reader

ToolbarButton {
    id: button

    key: "more"
    c: 65
    plate_side: 40
    active: false

    IcMore {
        size: 40
        color: button.glyph_color
    }
}
