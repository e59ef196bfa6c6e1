// WelcomePageSlot: the root's slot 12 of 67 (InnerMainWindow places it),
// "WelcomePage", with its condition and its page's bindings to the window.
import QtQuick
import Velmar.Session

RootSlot {
    id: slot

    required property WindowModel win

    name: "WelcomePage"
    active: slot.win.current_page === Pages.welcome
    sourceComponent: Component { WelcomeStep {} }
}
