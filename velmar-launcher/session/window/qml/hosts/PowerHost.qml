// The host of "power": the power and sleep page bound to the window. The
// page shown and the open choice list are the window's both ways; the two
// switches are the page's from a tap until their owners (the preferences,
// the PIN lock) write them again, the percentage's report carrying the
// value asked for; the four buttons reach sleep, restart, restart into the stock
// system and power off; back goes to the settings.
import QtQuick
import Velmar.Session

PowerPage {
    id: host

    required property WindowModel win

    battery_percent: host.win.battery_percent
    battery_report: host.win.battery_report
    sleep_after_text: host.win.sleep_after_text
    sleep_after_index: host.win.sleep_after_index
    sleep_after_choices: host.win.sleep_after_choices
    power_off_after_text: host.win.power_off_after_text
    power_off_after_index: host.win.power_off_after_index
    power_off_after_choices: host.win.power_off_after_choices
    power_note: host.win.power_note
    power_status_text: host.win.power_status_text
    pin_available: host.win.pin_available
    session_started: host.win.session_started
    Binding { target: host; property: "power_page"; value: host.win.power_page }
    Binding { target: host; property: "power_open_choice"; value: host.win.power_open_choice }
    Binding { target: host; property: "show_battery_percentage"; value: host.win.show_battery_percentage }
    Binding { target: host; property: "pin_enabled"; value: host.win.pin_enabled }
    onPower_pageChanged: if (host.win.power_page !== host.power_page) host.win.power_page = host.power_page
    onPower_open_choiceChanged: if (host.win.power_open_choice !== host.power_open_choice) host.win.power_open_choice = host.power_open_choice

    onBack: host.win.current_page = "settings"
    onSleep_pressed: host.win.raise.sleep_requested()
    onRestart_pressed: host.win.raise.restart_requested()
    onRestart_vendor_pressed: host.win.raise.restart_into_stock_requested()
    onPower_off_pressed: host.win.raise.power_off_requested()
    onSleep_after_chosen: (choice) => host.win.raise.sleep_after_chosen(choice)
    onPower_off_after_chosen: (choice) => host.win.raise.power_off_after_chosen(choice)
    onBattery_percentage_toggled: (on) => host.win.raise.show_battery_percentage_toggled(on)
    onPin_lock_pressed: host.win.raise.pin_switch_toggled()
}
