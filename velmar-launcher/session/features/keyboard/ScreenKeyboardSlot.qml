// ScreenKeyboardSlot: the root's slot 66 of 67 (InnerMainWindow places it),
// "ScreenKeyboard", with its condition and its page's bindings to the window.
import QtQuick
import Velmar.Session

RootSlot {
    id: slot

    required property WindowModel win
    required property bool locked

    name: "ScreenKeyboard"
    active: slot.win.text_input_active && !slot.locked
    sourceComponent: Component { ScreenKeyboard { win: slot.win } } // qmllint disable unqualified
}
