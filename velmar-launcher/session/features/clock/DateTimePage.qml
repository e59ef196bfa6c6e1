// DateTimePage: "Date and time" ("time"): the date, the time, the zone with
// its offset and its name under it, the 24-hour switch (`use_24h`, its
// owner's: the switch reports its new state and shows the owner's), the
// notes, the row to setting the time by hand, and
// the message of the last time set by hand while there is one.
//
//   Date:                 (64, 280)  value only
//   Time:                 (64, 384)  value only
//   Time zone:            (64, 488)  offset, zone name under it, chevron
//   Use 24-hour format    (64, 592)  `format_changed` with the switch's new state
//   notes                 (64, 726)
//   Set the time by hand: (64, 880)  "Set" in the large value
//   message               (64, 1010) while not empty
//
// The row flips the switch before it reports, so the owner already holds
// the new format when it makes the time's text again.
// Loaded parts reach the page by id across their component's edge, a
// lookup qmllint does not follow.
// qmllint disable unqualified
import QtQuick
import Velmar.Ui
import Velmar.Session

PageFrame {
    id: page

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
    signal format_changed(bool on)

    SettingsRow {
        objectName: "TimeDateRow"
        x: 64; y: 280
        title: "Date:"
        value: page.date_value
        chevron: false
    }
    SettingsRow {
        objectName: "TimeTimeRow"
        x: 64; y: 384
        title: "Time:"
        value: page.time_value
        chevron: false
    }
    SettingsRow {
        objectName: "TimeZoneRow"
        x: 64; y: 488
        title: "Time zone:"
        value: page.zone_value
        subtitle: page.zone_caption
        onTapped: page.open_zones()
    }
    OptionRow {
        id: format_row

        objectName: "TimeFormatRow"
        x: 64; y: 592
        label: "Use 24-hour format"
        rule: true
        onToggled: page.format_changed(format_row.checked)
    }
    // The row shows the page's switch again whenever the owner sets it.
    Binding { target: format_row; property: "checked"; value: page.use_24h }
    NoteText {
        objectName: "TimeNotes"
        x: 64; y: 726
        paragraphs: page.notes
    }
    SettingsRow {
        objectName: "TimeSetRow"
        x: 64; y: 880
        title: "Set the time by hand:"
        value: "Set"
        large_value: true
        chevron: false
        onTapped: page.open_set_time()
    }
    Loader {
        active: page.message !== ""
        sourceComponent: NoteText {
            objectName: "TimeMessage"
            x: 64; y: 1010
            paragraphs: [page.message]
        }
    }
}
