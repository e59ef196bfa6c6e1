// The host of "lock": the PIN keypad bound to the window. Every text and
// the count of digits typed are the session's; a digit, the delete key and
// Cancel reach pin_digit, pin_backspace and pin_cancelled, which decide.
import QtQuick
import Velmar.Session

PinLockPage {
    id: host

    required property WindowModel win

    title: host.win.pin_title
    message: host.win.pin_message
    recovery_hint: host.win.pin_recovery_hint
    digit_count: host.win.pin_digit_count
    cancellable: host.win.pin_cancellable

    onKey: (digit) => host.win.raise.pin_digit(digit)
    onRemove: host.win.raise.pin_backspace()
    onCancel: host.win.raise.pin_cancelled()
}
