// Style: the colours every page of the session draws with, and the two
// layout constants its lists share. Each colour is a pair that follows
// Theme.dark_mode (light / dark):
//
//   ink     #000000 / #FFFFFF  text, glyph strokes and fills, frames
//   ground  #FFFFFF / #000000  page and card fills, text on ink (paper)
//   muted   #6E6E6E / #919191  secondary labels, values, hints
//   rule    #CDCDCD / #323232  dividers, light frames (frame grey)
//   secondary #969696 / #696969  second lines and chevrons of settings rows
//
// `text_color` is the ink; `page_size` the rows a paged list shows; `stops`
// four fixed lengths (the apps page's first tab edge is the first).
pragma Singleton
import QtQuick
import Velmar.Session

QtObject {
    readonly property color ink: Theme.dark_mode ? "#FFFFFF" : "#000000"
    readonly property color ground: Theme.dark_mode ? "#000000" : "#FFFFFF"
    readonly property color muted: Theme.dark_mode ? "#919191" : "#6E6E6E"
    readonly property color rule: Theme.dark_mode ? "#323232" : "#CDCDCD"
    readonly property color secondary: Theme.dark_mode ? "#696969" : "#969696"

    // The same colours under the names other screens use.
    readonly property color paper: ground
    readonly property color frame_grey: rule
    readonly property color text_color: ink

    readonly property int page_size: 8
    readonly property var stops: [80, 221, 391, 532]
}
