// ThreeDotsGlyph: the "more" mark, three filled dots spanning 26 x 6 px
// (0-6, 10-16, 20-26), in ink unless told otherwise.
import QtQuick
import Velmar.Ui

Item {
    id: g
    property color color: Look.ink
    width: 26
    height: 6
    Repeater {
        model: 3
        Rectangle {
            required property int index
            x: index * 10; y: 0; width: 6; height: 6; radius: 3
            color: g.color
        }
    }
}
