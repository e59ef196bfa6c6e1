// PowerPageSlot: the root's slot 26 of 67 (InnerMainWindow places it),
// "PowerPage", with its condition and its page's bindings to the window.
import QtQuick
import Velmar.Session

RootSlot {
    id: slot

    required property WindowModel win

    name: "PowerPage"
    active: slot.win.current_page === Pages.power
    // The pane shown and the open list are the page's from a turn or a
    // tap until the window writes them again (the feature after the
    // page's report, the back control, a swipe); the two switches until
    // their owners (the preferences, the PIN lock) write them again, the
    // percentage's report carrying the value asked for. The four buttons
    // reach sleep, restart, restart into the stock system and power off;
    // back goes to the settings.
    // qmllint disable unqualified
    sourceComponent: Component {
        PowerPage {
            id: power

            battery_percent: slot.win.battery_percent
            battery_report: slot.win.battery_report
            sleep_after_text: slot.win.sleep_after_text
            sleep_after_index: slot.win.sleep_after_index
            sleep_after_choices: slot.win.sleep_after_choices
            power_off_after_text: slot.win.power_off_after_text
            power_off_after_index: slot.win.power_off_after_index
            power_off_after_choices: slot.win.power_off_after_choices
            power_note: slot.win.power_note
            power_status_text: slot.win.power_status_text
            pin_available: slot.win.pin_available
            session_started: slot.win.session_started
            power_page: slot.win.power_page
            power_open_choice: slot.win.power_open_choice
            Binding { target: power; property: "show_battery_percentage"; value: slot.win.show_battery_percentage }
            Binding { target: power; property: "pin_enabled"; value: slot.win.pin_enabled }
            // The pane and the open list are the window's rows (the back
            // control and the page keys write them too): written here as
            // the page asks.
            onPage_turned: (page) => { slot.win.power_page = page; }
            onChoice_opened: (key) => { slot.win.power_open_choice = key; }
            onBack: slot.win.fn_show_page(Pages.settings)
            onSleep_pressed: slot.win.raise.sleep_requested()
            onRestart_pressed: slot.win.raise.restart_requested()
            onRestart_vendor_pressed: slot.win.raise.restart_into_stock_requested()
            onPower_off_pressed: slot.win.raise.power_off_requested()
            onSleep_after_chosen: (choice) => slot.win.raise.sleep_after_chosen(choice)
            onPower_off_after_chosen: (choice) => slot.win.raise.power_off_after_chosen(choice)
            onBattery_percentage_toggled: (on) => slot.win.raise.show_battery_percentage_toggled(on)
            onPin_lock_pressed: slot.win.raise.pin_switch_toggled()
        }
    }
    // qmllint enable unqualified
}
