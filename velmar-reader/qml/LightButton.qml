// LightButton: the toolbar's front-light button (the sun's outline and its rays),
// selected while the light sheet is open.
import QtQuick
import Velmar.Ui
import Velmar.Reader

ToolbarButton {
    id: button

    key: "light"
    c: 332
    plate_side: 52
    active: button.win.open_panel === "light"

    IcSun {
        size: 52
        filled: false
        color: button.glyph_color
    }
    IcSunRays {
        size: 52
        color: button.glyph_color
    }
}
