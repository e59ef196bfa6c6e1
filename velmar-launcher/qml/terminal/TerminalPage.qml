// TerminalPage: "Terminal" (key "terminal"): the shell's screen. Its
// interface: whether the last start failed (`terminal_open`), whether the
// view is scrolled back, the screen's box; terminal_typed for each key,
// terminal_restart, terminal_scrolled with +1 or -1, terminal_scroll_to_live.
import QtQuick
import Velmar.Session

PageFrame {
    title: "Terminal"

    property bool terminal_open: false
    property bool terminal_scrolled_back: false
    property real terminal_width: 0
    property real terminal_height: 0
    property real terminal_x: 0
    property real terminal_y: 0

    signal terminal_typed(string text, bool named)
    signal terminal_restart()
    signal terminal_scrolled(int lines)
    signal terminal_scroll_to_live()
}
