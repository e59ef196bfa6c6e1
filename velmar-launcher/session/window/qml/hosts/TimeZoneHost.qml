// The host of "time-zone": the zone list bound to the window. Its back
// control reaches time_zone_back: the session closes an open area, or
// leaves the list (to "time", or one step back during the first-run
// setup).
import QtQuick
import Velmar.Session

TimeZonePage {
    id: host

    required property WindowModel win

    rows: host.win.time_zone_rows
    title: host.win.time_zone_title
    page: host.win.time_zone_page
    page_count: host.win.time_zone_page_count

    onBack: host.win.raise.close_time_zones()
    onRow_chosen: (row) => host.win.raise.time_zone_chosen(row)
    onPaged: (page) => host.win.raise.time_zone_paged(page)
}
