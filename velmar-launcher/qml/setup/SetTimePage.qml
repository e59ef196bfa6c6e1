// SetTimePage: "Set the time" (key "time-set"). Its interface: what it shows
// (the date, the hour and minute being set, the zone, whether a set runs)
// and what it raises (`set_time_apply` from its button, `set_time_step` with
// "day", "hour" or "minute" and a step from its pickers).
import QtQuick
import Velmar.Session

PageFrame {
    title: "Set the time"

    property string date_time_text: ""
    property string time_hour_text: ""
    property string time_minute_text: ""
    property string time_zone_name: ""
    property bool set_time_pending: false

    signal set_time_apply()
    signal set_time_step(string unit, int value)
}
