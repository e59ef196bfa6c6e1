// The weekday initials under the bars.
import QtQuick
import Velmar.Ui

Rectangle {
    id: letters
    required property var bars
    x: 64; y: 1108; width: 588; height: 34
    color: "transparent"

    Repeater {
        model: letters.bars
        Text {
            required property int index
            required property string letter
            required property bool today
            x: 84 * index; y: 0; width: 56; height: 34
            text: letter
            font.family: "Noto Sans"; font.pixelSize: 26
            color: today ? Look.ink : Look.muted
            horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
        }
    }
}
