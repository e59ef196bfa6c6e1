// TileView: one cell of the board, from its row: a square with a 2-pixel
// border inside its box, the value centred in it (88 px up to three digits,
// 56 px from 1024 on), an empty square for an empty cell. From 128 on the
// tile is inverted: ink fill, paper border and digits. Takes no input.
// Made by TilesWindow's repeater over its `tiles` rows.
import QtQuick
import Velmar.Ui

Frame {
    id: tile

    // The row's fields keep the Item's own names (x, y, width, height), so
    // the row is read through the repeater's `model` rather than as required
    // properties.
    readonly property bool high: model.high
    readonly property bool long_number: model.long_number
    readonly property string text: model.text

    readonly property color label_color: tile.high ? Look.paper : Look.ink

    x: model.x; y: model.y; width: model.width; height: model.height
    color: tile.high ? Look.ink : Look.paper
    frame_width: 2
    frame_color: tile.high ? Look.paper : Look.ink

    Loader {
        active: tile.text !== "" && !tile.long_number
        anchors.fill: parent
        sourceComponent: Text {
            objectName: "TileLabel"
            text: tile.text
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 88)
            color: tile.label_color
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
    Loader {
        active: tile.text !== "" && tile.long_number
        anchors.fill: parent
        sourceComponent: Text {
            objectName: "TileLongLabel"
            text: tile.text
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 56)
            color: tile.label_color
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
}
