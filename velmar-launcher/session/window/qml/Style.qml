// Style: the colours every page of the session draws with, and the two
// layout constants its lists share. The colours are the shared `Look`'s
// (which follows Theme.dark_mode; its header lists each pair), under the
// names the session's pages use:
//
//   ink, ground (paper), muted, rule (frame grey), secondary
//
// `text_color` is the ink; `page_size` the rows a paged list shows; `stops`
// four fixed lengths (the apps page's first tab edge is the first).
pragma Singleton
import QtQuick
import Velmar.Ui

QtObject {
    readonly property color ink: Look.ink
    readonly property color ground: Look.paper
    readonly property color muted: Look.muted
    readonly property color rule: Look.rule
    readonly property color secondary: Look.secondary

    // The same colours under the names other screens use.
    readonly property color paper: ground
    readonly property color frame_grey: rule
    readonly property color text_color: ink

    readonly property int page_size: 8
    readonly property var stops: [80, 221, 391, 532]
}
