// CoverOnBackdrop: a cover card on a ground-coloured backdrop 4 wider on
// every side, so that a cover drawn over others keeps a 4-unit margin of
// ground between them. Placed by the card: (card_x, card_y) is the card's
// corner, the backdrop starts 4 up and left of it.
import QtQuick
import Velmar.Session

Rectangle {
    id: backdrop

    property real card_x: 0
    property real card_y: 0
    property real card_width: 0
    property real card_height: 0
    property var cover
    property bool has_cover: true
    property bool fill_cover: true

    x: card_x - 4
    y: card_y - 4
    width: card_width + 8
    height: card_height + 8
    color: Style.ground

    CardFrame {
        objectName: backdrop.objectName + "Frame"
        x: 4
        y: 4
        width: backdrop.card_width
        height: backdrop.card_height
        cover: backdrop.cover
        has_cover: backdrop.has_cover
        fill_cover: backdrop.fill_cover
    }
}
