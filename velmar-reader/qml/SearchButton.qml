// SearchButton: the bottom bar's search button, its frame centred at (W - 90, H - 76).
import QtQuick
import Velmar.Reader

BarIconButton {
    id: button

    required property WindowModel win

    x: Math.fround(button.win.surface_width - 90 - 45)
    y: Math.fround(button.win.surface_height - 76 - 45)
    side: 74
    onTapped: button.win.raise.search_pressed()

    IcSearch {
        size: 74
        color: button.ink
    }
}
