// PowerPage: "Power and sleep" ("power"), on two pages (`power_page`): the
// battery, the sleep and power-off timers with their choice lists
// (`power_open_choice`), the Sleep, Restart and Power off buttons, the
// battery percentage and PIN lock switches. The page shown, the open list
// and the two switches are its owner's both ways.
//
// Its interface only: the page's own drawing comes with the apps and power
// pages; this one draws its ground, title and back control so far.
import QtQuick
import Velmar.Session

PageFrame {
    title: "Power and sleep"

    property int battery_percent: -1
    property string battery_report: ""
    property string sleep_after_text: ""
    property int sleep_after_index: -1
    property var sleep_after_choices: []
    property string power_off_after_text: ""
    property int power_off_after_index: -1
    property var power_off_after_choices: []
    property string power_note: ""
    property string power_status_text: "Power off"
    property bool show_battery_percentage: false
    property bool pin_available: true
    property bool pin_enabled: false
    property bool session_started: false
    property int power_page: 0
    property string power_open_choice: ""

    signal sleep_pressed()
    signal restart_pressed()
    signal restart_vendor_pressed()
    signal power_off_pressed()
    signal sleep_after_chosen(string choice)
    signal power_off_after_chosen(string choice)
    signal battery_percentage_toggled()
    signal pin_lock_pressed()
}
