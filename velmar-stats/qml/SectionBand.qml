// The heading band of a section, 50 high; its paper hides what lies behind.
import QtQuick
import Velmar.Ui

Rectangle {
    id: band
    property string text: ""
    color: Look.paper

    Text {
        id: heading
        x: 14; width: 1108
        height: Math.max(implicitHeight, contentHeight)
        y: (50 - height) / 2
        text: band.text
        font.family: "Noto Sans"; font.bold: true; font.pixelSize: 27
        color: Look.ink
        elide: Text.ElideRight; maximumLineCount: 1
    }
}
