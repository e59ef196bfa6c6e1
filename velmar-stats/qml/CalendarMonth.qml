// One month of the reading calendar: its title and the weekday initials.
import QtQuick
import Velmar.Ui

Item {
    id: month
    required property int index
    required property string modelData
    x: 64 + 402 * index; y: 344; width: 332; height: 290

    Text {
        x: 0; y: 0; width: 332; height: 52
        text: month.modelData
        font.family: "Noto Serif"; font.pixelSize: 32
        color: Look.ink
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight; maximumLineCount: 1
    }
    Repeater {
        model: ["M", "T", "W", "T", "F", "S", "S"]
        Text {
            required property int index
            required property string modelData
            x: 47.4 * index; y: 62; width: 47.4; height: 32
            text: modelData
            font.family: "Noto Sans"; font.pixelSize: 22
            color: Look.muted
            horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
        }
    }
}
