// NaturalLightPageSlot: the root's slot 10 of 67 (InnerMainWindow places it),
// "NaturalLightPage", with its condition and its page's bindings to the window.
import QtQuick
import Velmar.Session

RootSlot {
    id: slot

    required property WindowModel win

    name: "NaturalLightPage"
    active: slot.win.current_page === Pages.natural
    // qmllint disable unqualified
    sourceComponent: Component {
        NaturalLightPage {
            bedtime: slot.win.bedtime_text
            wake: slot.win.wake_time_text
            light_on: slot.win.natural_auto
            onBack: slot.win.fn_show_page(Pages.frontlight)
            onStep: (key, delta) => slot.win.raise.natural_changed(key, delta)
        }
    }
    // qmllint enable unqualified
}
