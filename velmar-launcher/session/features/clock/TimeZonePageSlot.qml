// TimeZonePageSlot: the root's slot 20 of 67 (InnerMainWindow places it),
// "TimeZonePage", with its condition and its page's bindings to the window.
import QtQuick
import Velmar.Session

RootSlot {
    id: slot

    required property WindowModel win

    name: "TimeZonePage"
    active: slot.win.current_page === Pages.time_zone
    // Back reaches close_time_zones: the feature closes an open area, or
    // leaves the list (to "time", or one step back during the setup).
    // qmllint disable unqualified
    sourceComponent: Component {
        TimeZonePage {
            rows: slot.win.time_zone_rows
            title: slot.win.time_zone_label
            page: slot.win.time_zone_page
            page_count: slot.win.time_zone_page_count
            onBack: slot.win.raise.close_time_zones()
            onRow_chosen: (row) => slot.win.raise.time_zone_chosen(row)
            onPaged: (page) => slot.win.raise.time_zone_paged(page)
        }
    }
    // qmllint enable unqualified
}
