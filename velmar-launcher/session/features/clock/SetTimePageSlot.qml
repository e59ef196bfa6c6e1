// SetTimePageSlot: the root's slot 21 of 67 (InnerMainWindow places it),
// "SetTimePage", with its condition and its page's bindings to the window.
import QtQuick
import Velmar.Session

RootSlot {
    id: slot

    required property WindowModel win

    name: "SetTimePage"
    active: slot.win.current_page === Pages.time_set
    // Back goes to the date and time page.
    // qmllint disable unqualified
    sourceComponent: Component {
        SetTimePage {
            date_time_text: slot.win.date_time_text
            time_hour_text: slot.win.time_hour_text
            time_minute_text: slot.win.time_minute_text
            time_zone_name: slot.win.time_zone_name
            set_time_pending: slot.win.set_time_pending
            message: slot.win.clock_message
            onBack: slot.win.fn_show_page(Pages.time)
            onSet_time_apply: slot.win.raise.set_time_apply()
            onSet_time_step: (unit, value) => slot.win.raise.set_time_step(unit, value)
        }
    }
    // qmllint enable unqualified
}
