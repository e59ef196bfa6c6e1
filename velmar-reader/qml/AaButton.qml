// AaButton: the toolbar's type button, the label "Aa", selected while the font
// sheet or its face list is open.
import QtQuick
import Velmar.Ui
import Velmar.Reader

ToolbarButton {
    id: button

    key: "aa"
    c: 247
    plate_side: 57
    active: button.win.open_panel === "aa" || button.win.open_panel === "facelist"

    Text {
        objectName: "AaLabel"
        x: -15.4
        y: -2.4
        width: 90
        text: "Aa"
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 41)
        color: button.glyph_color
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignTop
        wrapMode: Text.NoWrap
        elide: Text.ElideRight
    }
}
