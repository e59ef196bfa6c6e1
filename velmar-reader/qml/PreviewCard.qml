// PreviewCard: the card that shows the page a scrub has reached, as the
// reader rendered it into `card_image`, stretched over the card's inside and
// sampled without smoothing. A tap on it ends the scrub.
import QtQuick
import Velmar.Ui
import Velmar.Reader

Rectangle {
    id: card

    required property WindowModel win

    x: card.win.card_x
    y: card.win.card_y
    width: card.win.card_width
    height: card.win.card_height
    color: Appearance.dark_mode ? "#000000" : "#FFFFFF"
    border.width: 2
    border.color: Appearance.dark_mode ? "#FFFFFF" : "#000000"

    // Clipped to the inside of the border; the card's coordinates hold
    // inside it.
    Item {
        x: 2
        y: 2
        width: Math.max(card.width - 4, 0)
        height: Math.max(card.height - 4, 0)
        clip: true

        Item {
            x: -2
            y: -2
            width: card.width
            height: card.height

            PictureItem {
                objectName: "PreviewPicture"
                x: 2
                y: 2
                width: card.width - 4
                height: card.height - 4
                smooth: false
                image: card.win.card_image
            }
            TouchArea {
                objectName: "PreviewCardArea"
                x: 0
                y: 0
                width: card.width
                height: card.height
                onClicked: card.win.raise.card_released()
            }
        }
    }
}
