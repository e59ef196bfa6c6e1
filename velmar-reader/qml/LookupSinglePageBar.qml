// LookupSinglePageBar: the track of the look-up card's page indicator while
// the card has one page (or none); the full-length thumb lies over it.
import QtQuick
import Velmar.Reader

Rectangle {
    required property WindowModel win

    x: win.lookup_width - 48
    y: win.lookup_text_y - win.lookup_y
    width: 2
    height: win.lookup_body_height
    color: Appearance.dark_mode ? "#FFFFFF" : "#000000"
}
