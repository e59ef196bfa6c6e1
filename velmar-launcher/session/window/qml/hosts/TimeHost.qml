// The host of "time": the date and time page bound to the window. The
// 24-hour switch is `clock_24h` both ways; the zone row and "Set the time"
// reach the session, which opens those pages; back goes to the settings.
import QtQuick
import Velmar.Session

DateTimePage {
    id: host

    required property WindowModel win

    date_value: host.win.time_date_text
    time_value: host.win.time_of_day_text
    zone_value: host.win.time_zone_offset_text
    zone_caption: host.win.clock_zone_name
    notes: host.win.time_notes
    message: host.win.time_text_2
    Binding { target: host; property: "use_24h"; value: host.win.clock_24h }
    onUse_24hChanged: if (host.win.clock_24h !== host.use_24h) host.win.clock_24h = host.use_24h

    onBack: host.win.current_page = "settings"
    onOpen_zones: host.win.raise.open_time_zones()
    onOpen_set_time: host.win.raise.open_set_time()
    onFormat_changed: host.win.raise.clock_24h_toggled()
}
