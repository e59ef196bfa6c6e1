// WifiSharePageSlot: the root's slot 36 of 67 (InnerMainWindow places it),
// "WifiSharePage", with its condition and its page's bindings to the window.
import QtQuick
import Velmar.Session

RootSlot {
    id: slot

    required property WindowModel win

    name: "WifiSharePage"
    active: slot.win.current_page === Pages.share
    sourceComponent: Component { WifiSharePage { win: slot.win } } // qmllint disable unqualified
}
