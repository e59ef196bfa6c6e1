// DateTimePage: "Date and time" ("time"): the date, the time, the zone with
// its offset, the 24-hour switch (`use_24h`, its owner's both ways), and
// the rows to the zone list and to setting the time by hand.
//
// Its interface only: the page's own drawing comes with the setup and
// network pages; this one draws its ground, title and back control so far.
import QtQuick
import Velmar.Session

PageFrame {
    title: "Date and time"

    property string date_value: ""
    property string time_value: ""
    property string zone_value: ""
    property string zone_caption: ""
    property var notes: []
    property string message: ""
    property bool use_24h: true

    signal open_zones()
    signal open_set_time()
    signal format_changed()
}
