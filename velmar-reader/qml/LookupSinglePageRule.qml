// LookupSinglePageRule: the outlined thumb that fills the whole track of a
// one-page look-up card. It takes no touch.
import QtQuick
import Velmar.Reader

Rectangle {
    required property WindowModel win

    x: win.lookup_width - 53.5
    y: win.lookup_text_y - win.lookup_y
    width: 13
    height: win.lookup_body_height
    radius: 6.5
    color: Appearance.dark_mode ? "#000000" : "#FFFFFF"
    border.width: 2
    border.color: Appearance.dark_mode ? "#FFFFFF" : "#000000"
}
