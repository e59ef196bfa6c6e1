// TerminalPageSlot: the root's slot 42 of 67 (InnerMainWindow places it),
// "TerminalPage", with its condition and its page's bindings to the window.
import QtQuick
import Velmar.Session

RootSlot {
    id: slot

    required property WindowModel win

    name: "TerminalPage"
    active: slot.win.current_page === Pages.terminal
    // qmllint disable unqualified
    sourceComponent: Component {
        TerminalPage {
            terminal_open: slot.win.terminal_open
            terminal_scrolled_back: slot.win.terminal_scrolled_back
            terminal_width: slot.win.terminal_width
            terminal_height: slot.win.terminal_height
            terminal_x: slot.win.terminal_x
            terminal_y: slot.win.terminal_y
            onBack: slot.win.raise.leave_terminal()
            onTerminal_typed: (text, ctrl) => slot.win.raise.terminal_typed(text, ctrl)
            onTerminal_restart: slot.win.raise.terminal_restart()
            onTerminal_scrolled: (lines) => slot.win.raise.terminal_scrolled(lines)
            onTerminal_scroll_to_live: slot.win.raise.terminal_scroll_to_live()
        }
    }
    // qmllint enable unqualified
}
