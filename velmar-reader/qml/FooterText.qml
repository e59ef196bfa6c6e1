// FooterText: the footer band's line (the publisher's page number) near the bottom edge, centred across the whole window, one line, cut with an
// ellipsis when wider than the window. Shown while the chrome is closed.
import QtQuick
import Velmar.Ui
import Velmar.Reader

Text {
    id: band

    required property WindowModel win

    x: 0
    y: Math.fround(band.win.surface_height - 70 - 10.3)
    width: band.win.surface_width
    text: band.win.footer_text
    textFormat: Text.PlainText
    font: Fonts.font("Noto Sans", 29)
    color: Appearance.dark_mode ? "#FFFFFF" : "#000000"
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignTop
    wrapMode: Text.NoWrap
    elide: Text.ElideRight
}
