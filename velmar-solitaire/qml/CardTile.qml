// CardTile: one place on the card table as its CardView row says: a card
// face up (rank, corner suit, large centre suit), face down (an ink panel
// inset by 10), or an empty slot with its name. A selected card has a 6 px
// border. It takes no touches: the app hit-tests the table itself.
import QtQuick
import Velmar.Ui

Item {
    id: tile

    property var card: ({})

    x: card.x
    y: card.y
    width: card.width
    height: card.height

    Frame {
        objectName: "Body"
        anchors.fill: parent
        color: Look.paper
        frame_color: Look.ink
        frame_width: tile.card.selected ? 6 : 2
        radius: 8
    }
    Loader {
        active: tile.card.back === true
        sourceComponent: Rectangle {
            objectName: "BackPanel"
            x: 10; y: 10; width: tile.width - 20; height: tile.height - 20
            radius: 4
            color: Look.ink
        }
    }
    Loader {
        active: tile.card.back !== true
        sourceComponent: Text {
            objectName: "Rank"
            x: 10; y: 4
            width: tile.card.blank === true && tile.card.suit === "" ? tile.width - 20 : 64
            height: 54
            text: tile.card.label
            textFormat: Text.PlainText
            font: Fonts.font("Noto Serif", 36)
            color: Look.ink
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
    }
    Loader {
        active: tile.card.back !== true
        sourceComponent: Text {
            objectName: "CornerSuit"
            x: 78; y: 4; width: tile.width - 88; height: 54
            text: tile.card.suit
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans Symbols 2", 36)
            color: Look.ink
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
    }
    Loader {
        active: tile.card.back !== true && tile.card.blank !== true
        sourceComponent: Text {
            objectName: "CentreSuit"
            x: 10; y: 66; width: tile.width - 20; height: tile.height - 72
            text: tile.card.suit
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans Symbols 2", 64)
            color: Look.ink
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
    }
}
