// OutlineBox: a 7-pixel ink frame, no fill, over a key whose letter is at
// best elsewhere in the word. No taps.
import QtQuick
import Velmar.Ui

Frame {
    id: box

    required property var model

    objectName: "OutlineBox"
    x: box.model.x
    y: box.model.y
    width: box.model.width
    height: box.model.height

    color: "transparent"
    frame_color: Look.ink
    frame_width: 7
    radius: 0
}
