// TileCell: one square of the board from its row: paper with a 2-pixel ink
// frame, a 7-pixel frame when the letter is elsewhere in the word, inverted
// (ink with a paper frame) when it is in its right place. The letter is
// TileLetter (64) or, on small cells, TileSmallLetter (36). No taps.
import QtQuick
import Velmar.Ui

Frame {
    id: tile

    required property var model
    readonly property string letter: tile.model.letter
    readonly property int mark: tile.model.mark
    readonly property bool small: tile.model.small

    property color tile_ink: tile.mark === 3 ? Look.paper : Look.ink

    objectName: "TileCell"
    x: tile.model.x
    y: tile.model.y
    width: tile.model.width
    height: tile.model.height
    color: tile.mark === 3 ? Look.ink : Look.paper
    frame_color: tile.mark === 3 ? Look.paper : Look.ink
    frame_width: tile.mark === 2 ? 7 : 2
    radius: 0

    Loader {
        active: tile.letter !== "" && !tile.small
        x: 0; y: 0; width: tile.width; height: tile.height
        sourceComponent: Text {
            objectName: "TileLetter"
            width: tile.width; height: tile.height
            text: tile.letter
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 64)
            color: tile.tile_ink
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
    Loader {
        active: tile.letter !== "" && tile.small
        x: 0; y: 0; width: tile.width; height: tile.height
        sourceComponent: Text {
            objectName: "TileSmallLetter"
            width: tile.width; height: tile.height
            text: tile.letter
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 36)
            color: tile.tile_ink
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
}
