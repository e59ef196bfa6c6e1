// TimePageSlot: the root's slot 19 of 67 (InnerMainWindow places it),
// "TimePage", with its condition and its page's bindings to the window.
import QtQuick
import Velmar.Session

RootSlot {
    id: slot

    required property WindowModel win

    name: "TimePage"
    active: slot.win.current_page === Pages.time
    // The 24-hour switch reports its new state; back goes to the settings.
    // qmllint disable unqualified
    sourceComponent: Component {
        DateTimePage {
            date_value: slot.win.clock_date_text
            time_value: slot.win.clock_time_text
            zone_value: slot.win.zone_offset_text
            zone_caption: slot.win.zone_display_text
            notes: slot.win.time_notes
            message: slot.win.clock_message
            use_24h: slot.win.clock_24h
            onBack: slot.win.fn_show_page(Pages.settings)
            onOpen_zones: slot.win.raise.open_time_zones()
            onOpen_set_time: slot.win.raise.open_set_time()
            onFormat_changed: (on) => slot.win.raise.clock_24h_toggled(on)
        }
    }
    // qmllint enable unqualified
}
