// SetTimePage: "Set the time" (key "time-set"): three pickers for the date,
// the hour and the minute being set, the note on what the time means, the
// message of the last set while there is one, and "Set" (which reads
// "Setting" while a set runs). The values are its owner's texts: each
// picker asks through `set_time_step` ("day", "hour" or "minute", -1 or
// +1) and the owner writes the new text back; the page does no
// arithmetic. Taps while a set runs still reach the owner, which ignores
// them.
//
//   Date:    (64, 336)   Hour: (64, 440)   Minute: (64, 544)
//   note     (64, 690)
//   message  (64, 840), while not empty
//   Set      (960, 1417), 240 x 96
// qmllint disable unqualified
import QtQuick
import Velmar.Ui
import Velmar.Session

PageFrame {
    id: set_time

    title: "Set the time"

    property string date_time_text: ""
    property string time_hour_text: ""
    property string time_minute_text: ""
    property string time_zone_name: ""
    property string message: ""
    property bool set_time_pending: false

    signal set_time_apply()
    signal set_time_step(string unit, int value)

    TimePicker {
        objectName: "SetTimeDate"
        x: 64; y: 336
        label: "Date:"
        value: set_time.date_time_text
        onStep: (delta) => set_time.set_time_step("day", delta)
    }
    TimePicker {
        objectName: "SetTimeHour"
        x: 64; y: 440
        label: "Hour:"
        value: set_time.time_hour_text
        onStep: (delta) => set_time.set_time_step("hour", delta)
    }
    TimePicker {
        objectName: "SetTimeMinute"
        x: 64; y: 544
        label: "Minute:"
        value: set_time.time_minute_text
        onStep: (delta) => set_time.set_time_step("minute", delta)
    }
    NoteText {
        objectName: "SetTimeNote"
        x: 64; y: 690
        paragraphs: ["The time you set here is the time where you are. Your device",
                     "keeps it while it is switched off, and a Wi Fi network will",
                     "correct it the next time you join one."]
    }
    Loader {
        active: set_time.message !== ""
        sourceComponent: NoteText {
            objectName: "SetTimeMessage"
            x: 64; y: 840
            paragraphs: [set_time.message]
        }
    }
    PillButton {
        objectName: "SetTimeButton"
        x: 960; y: 1417; width: 240; height: 96
        text: set_time.set_time_pending ? "Setting" : "Set"
        onClicked: set_time.set_time_apply()
    }
}
