// The host of "terminal": TerminalPage bound to the window. Back reaches
// leave_terminal, whose handler stops the shell and returns where the
// terminal was opened from; keys (with the Control state), taps and swipes
// pass on unchanged.
import QtQuick
import Velmar.Session

TerminalPage {
    id: host

    required property WindowModel win

    terminal_open: host.win.terminal_open
    terminal_scrolled_back: host.win.terminal_scrolled_back
    terminal_width: host.win.terminal_width
    terminal_height: host.win.terminal_height
    terminal_x: host.win.terminal_x
    terminal_y: host.win.terminal_y

    onBack: host.win.raise.leave_terminal()
    onTerminal_typed: (text, ctrl) => host.win.raise.terminal_typed(text, ctrl)
    onTerminal_restart: host.win.raise.terminal_restart()
    onTerminal_scrolled: (lines) => host.win.raise.terminal_scrolled(lines)
    onTerminal_scroll_to_live: host.win.raise.terminal_scroll_to_live()
}
