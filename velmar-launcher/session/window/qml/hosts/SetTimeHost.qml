// The host of "time-set": SetTimePage bound to the window. Back goes to the
// date and time page; the button and the pickers reach the window's
// callbacks with their arguments unchanged.
import QtQuick
import Velmar.Session

SetTimePage {
    id: host

    required property WindowModel win

    date_time_text: host.win.date_time_text
    time_hour_text: host.win.time_hour_text
    time_minute_text: host.win.time_minute_text
    time_zone_name: host.win.time_zone_name
    set_time_pending: host.win.set_time_pending
    message: host.win.clock_message

    onBack: host.win.current_page = "time"
    onSet_time_apply: host.win.raise.set_time_apply()
    onSet_time_step: (unit, value) => host.win.raise.set_time_step(unit, value)
}
