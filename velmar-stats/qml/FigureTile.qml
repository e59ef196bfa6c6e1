// A figure drawn large with its caption under it; `compact` is the small
// kind three of which share a column.
import QtQuick
import Velmar.Ui

Rectangle {
    id: tile
    property string value: ""
    property string label: ""
    property bool compact: false
    color: "transparent"

    Text {
        x: 0; y: 0; width: tile.width; height: tile.compact ? 46 : 84
        text: tile.value
        font.family: "Noto Serif"; font.pixelSize: tile.compact ? 40 : 60
        color: Look.ink
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight; maximumLineCount: 1
    }
    Text {
        x: 0; y: tile.compact ? 46 : 96; width: tile.width; height: tile.compact ? 32 : 80
        text: tile.label
        font.family: "Noto Sans"; font.pixelSize: 27
        color: Look.ink
        // Not clipped: a line of 27 px type is taller than the compact
        // caption's 32 px, and its descenders ("y", "g") hang below it.
        wrapMode: Text.WordWrap
    }
}
