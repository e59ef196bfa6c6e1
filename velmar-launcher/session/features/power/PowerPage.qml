// PowerPage: "Power and sleep" ("power"), on two panes (`power_page`): the
// battery, the sleep and power-off timers with their choice lists
// (`power_open_choice`: "sleep", "off", "restart" or empty), the Sleep,
// Restart and Power off buttons, the battery percentage and PIN lock
// switches. The pane shown and the open list are its owner's: the page
// shows them and asks for a change (page_turned, choice_opened with the list
// to show, empty to close it). The two switches are the page's from a tap
// until their owners write them again.
//
// One list at most is open, and while it is its catch area lies over the
// whole window: the first tap outside it only closes it. Turning the pane
// closes a list first. Restart offers its two ways only once the session
// has started; before that it restarts at once.
// qmllint disable unqualified
import QtQuick
import Velmar.Session

PageFrame {
    id: power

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
    signal battery_percentage_toggled(bool on)
    signal pin_lock_pressed()
    signal page_turned(int page)
    signal choice_opened(string key)

    // A row's list opens on one tap and closes on the next; a row with no
    // choices opens nothing.
    function flip(key, choices) {
        if (!choices || choices.length === 0)
            return;
        power.choice_opened(power.power_open_choice === key ? "" : key);
    }

    ActionFooter {
        objectName: "PowerFooter"
        page: power.power_page
        page_count: 2
        onPaged: (step) => {
            power.choice_opened("");
            power.page_turned(power.power_page + step);
        }
    }
    Loader {
        active: power.power_page === 0
        sourceComponent: PowerBatteryPane {
            id: battery

            objectName: "PowerBatteryPane"
            battery_percent: power.battery_percent
            battery_report: power.battery_report
            sleep_after_text: power.sleep_after_text
            sleep_after_choices: power.sleep_after_choices
            power_off_after_text: power.power_off_after_text
            power_off_after_choices: power.power_off_after_choices
            power_note: power.power_note
            power_open_choice: power.power_open_choice
            Binding { target: battery; property: "show_battery_percentage"; value: power.show_battery_percentage }
            onShow_battery_percentageChanged: power.show_battery_percentage = battery.show_battery_percentage
            onSleep_row_tapped: power.flip("sleep", power.sleep_after_choices)
            onPower_off_row_tapped: power.flip("off", power.power_off_after_choices)
            onSleep_pressed: power.sleep_pressed()
            onRestart_pressed: {
                if (power.session_started)
                    power.choice_opened(power.power_open_choice === "restart" ? "" : "restart");
                else
                    power.restart_pressed();
            }
            onPower_off_pressed: power.power_off_pressed()
            onBattery_percentage_toggled: (on) => power.battery_percentage_toggled(on)
        }
    }
    Loader {
        active: power.power_page === 1
        sourceComponent: PowerKeyPane {
            id: key

            objectName: "PowerKeyPane"
            power_status_text: power.power_status_text
            pin_available: power.pin_available
            Binding { target: key; property: "pin_enabled"; value: power.pin_enabled }
            onPin_enabledChanged: power.pin_enabled = key.pin_enabled
            onPin_lock_pressed: power.pin_lock_pressed()
        }
    }
    Loader {
        active: power.power_open_choice === "sleep"
        sourceComponent: OptionChip {
            objectName: "SleepChoices"
            list_x: 810
            list_y: 762
            entries: power.sleep_after_choices
            current: power.sleep_after_index
            onPicked: (index) => {
                const choices = power.sleep_after_choices;
                power.sleep_after_chosen(index < choices.length ? choices[index] : "");
                power.choice_opened("");
            }
            onDismissed: power.choice_opened("")
        }
    }
    Loader {
        active: power.power_open_choice === "off"
        sourceComponent: OptionChip {
            objectName: "PowerOffChoices"
            list_x: 810
            list_y: 866
            entries: power.power_off_after_choices
            current: power.power_off_after_index
            onPicked: (index) => {
                const choices = power.power_off_after_choices;
                power.power_off_after_chosen(index < choices.length ? choices[index] : "");
                power.choice_opened("");
            }
            onDismissed: power.choice_opened("")
        }
    }
    Loader {
        active: power.power_open_choice === "restart"
        sourceComponent: OptionChip {
            objectName: "RestartChoices"
            list_x: 332
            list_y: 1146
            list_width: 600
            entries: ["Restart", "Restart into reMarkable"]
            current: -1
            onPicked: (index) => {
                power.choice_opened("");
                if (index === 0)
                    power.restart_pressed();
                else
                    power.restart_vendor_pressed();
            }
            onDismissed: power.choice_opened("")
        }
    }
}
