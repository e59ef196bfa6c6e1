// HeaderText: the header band's line near the top edge of the page, centred across the whole window, one line, cut with an
// ellipsis when wider than the window. Shown while the chrome is closed.
import QtQuick
import Velmar.Ui
import Velmar.Reader

Text {
    id: band

    required property WindowModel win

    x: 0
    y: 37.7
    width: band.win.surface_width
    text: band.win.header_text
    textFormat: Text.PlainText
    font: Fonts.font("Noto Sans", 29)
    color: Appearance.dark_mode ? "#FFFFFF" : "#000000"
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignTop
    wrapMode: Text.NoWrap
    elide: Text.ElideRight
}
