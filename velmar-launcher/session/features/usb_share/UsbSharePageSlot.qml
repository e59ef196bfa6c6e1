// UsbSharePageSlot: the root's slot 37 of 67 (InnerMainWindow places it),
// "UsbSharePage", with its condition and its page's bindings to the window.
import QtQuick
import Velmar.Session

RootSlot {
    id: slot

    required property WindowModel win

    name: "UsbSharePage"
    active: slot.win.current_page === Pages.usb_share
    sourceComponent: Component { UsbSharePage { win: slot.win } } // qmllint disable unqualified
}
