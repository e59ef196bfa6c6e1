// PreviewTapCatcher: while the page preview card is up, a tap anywhere
// above the window's bottom 202 pixels (outside the tabs and the card,
// which lie above it) ends the scrub like a tap on the card. The bottom
// strip stays free, so what lies there stays usable.
import QtQuick
import Velmar.Ui
import Velmar.Reader

TouchArea {
    id: catcher

    required property WindowModel win

    x: 0
    y: 0
    width: catcher.win.surface_width
    height: Math.max(catcher.win.surface_height - 202, 0)
    onClicked: catcher.win.raise.card_released()
}
