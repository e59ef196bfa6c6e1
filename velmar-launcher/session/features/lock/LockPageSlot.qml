// LockPageSlot: the root's slot 11 of 67 (InnerMainWindow places it),
// "LockPage", with its condition and its page's bindings to the window.
import QtQuick
import Velmar.Session

RootSlot {
    id: slot

    required property WindowModel win

    name: "LockPage"
    active: slot.win.current_page === Pages.lock
    // qmllint disable unqualified
    sourceComponent: Component {
        PinLockPage {
            title: slot.win.pin_title
            message: slot.win.pin_message
            recovery_hint: slot.win.pin_recovery_hint
            digit_count: slot.win.pin_digit_count
            cancellable: slot.win.pin_cancellable
            onKey: (digit) => slot.win.raise.pin_digit(digit)
            onRemove: slot.win.raise.pin_backspace()
            onCancel: slot.win.raise.pin_cancelled()
        }
    }
    // qmllint enable unqualified
}
