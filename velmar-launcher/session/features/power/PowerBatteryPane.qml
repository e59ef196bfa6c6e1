// PowerBatteryPane: the first pane of "Power and sleep": the charge and the
// estimate, the sleep and power-off timers, the battery percentage switch,
// the Sleep, Restart and Power off buttons and the note under them.
//
// Each timer row is a selector row while its list has choices and a plain
// row while it has none (the power daemon is not running then). The pane
// only reports taps; its page opens the lists and runs the actions.
// `show_battery_percentage` is the pane's to write.
// qmllint disable unqualified
import QtQuick
import Velmar.Session

Item {
    id: pane

    property int battery_percent: -1
    property string battery_report: ""
    property string sleep_after_text: ""
    property var sleep_after_choices: []
    property string power_off_after_text: ""
    property var power_off_after_choices: []
    property string power_note: ""
    property string power_open_choice: ""
    property bool show_battery_percentage: false

    signal sleep_row_tapped()
    signal power_off_row_tapped()
    signal sleep_pressed()
    signal restart_pressed()
    signal power_off_pressed()
    signal battery_percentage_toggled(bool on)

    readonly property bool sleep_listed: sleep_after_choices && sleep_after_choices.length > 0
    readonly property bool power_off_listed: power_off_after_choices && power_off_after_choices.length > 0

    x: 0
    y: 0
    width: WindowSize.width
    height: 1680

    SectionHeading {
        objectName: "BatteryHeading"
        x: 64; y: 318; width: 1136; height: 50
        text: "Battery"
    }
    SettingsRow {
        objectName: "ChargeRow"
        x: 64; y: 390
        title: "Charge"
        value: pane.battery_percent < 0 ? "No gauge" : pane.battery_percent + "%"
        chevron: false
    }
    SettingsRow {
        objectName: "EstimatedRow"
        x: 64; y: 494
        title: "Estimated"
        value: pane.battery_report
        chevron: false
        rule: false
    }
    SectionHeading {
        objectName: "OptionsHeading"
        x: 64; y: 628; width: 1136; height: 50
        text: "Options"
    }
    Loader {
        x: 64; y: 700
        sourceComponent: pane.sleep_listed ? sleep_stepper : sleep_plain
    }
    Component {
        id: sleep_stepper
        Stepper {
            objectName: "SleepStepper"
            label: "Automatically sleep after:"
            value: pane.sleep_after_text
            open: pane.power_open_choice === "sleep"
            onClicked: pane.sleep_row_tapped()
        }
    }
    Component {
        id: sleep_plain
        SettingsRow {
            objectName: "SleepPlainRow"
            title: "Automatically sleep after:"
            value: pane.sleep_after_text
            chevron: false
        }
    }
    Loader {
        x: 64; y: 804
        sourceComponent: pane.power_off_listed ? off_stepper : off_plain
    }
    Component {
        id: off_stepper
        Stepper {
            objectName: "PowerOffStepper"
            label: "Automatically power off after:"
            value: pane.power_off_after_text
            open: pane.power_open_choice === "off"
            onClicked: pane.power_off_row_tapped()
        }
    }
    Component {
        id: off_plain
        SettingsRow {
            objectName: "PowerOffPlainRow"
            title: "Automatically power off after:"
            value: pane.power_off_after_text
            chevron: false
        }
    }
    OptionRow {
        id: percent_row

        objectName: "BatteryPercentRow"
        x: 64; y: 908
        label: "Show battery percentage"
        rule: false
        onToggled: {
            pane.show_battery_percentage = percent_row.checked;
            pane.battery_percentage_toggled(pane.show_battery_percentage);
        }
    }
    Binding { target: percent_row; property: "checked"; value: pane.show_battery_percentage }

    // Three buttons across the 1136 column, 32 apart, sharing its width.
    Repeater {
        model: ["Sleep", "Restart", "Power off"]
        PillButton {
            required property int index
            required property string modelData

            objectName: "PowerButton" + index
            x: 64 + index * ((1136 - 64) / 3 + 32)
            y: 1038
            width: (1136 - 64) / 3
            height: 96
            text: modelData
            onClicked: {
                if (index === 0)
                    pane.sleep_pressed();
                else if (index === 1)
                    pane.restart_pressed();
                else
                    pane.power_off_pressed();
            }
        }
    }
    Loader {
        active: pane.power_note !== ""
        x: 64; y: 1172
        sourceComponent: NoteText {
            objectName: "PowerNote"
            x: 0
            paragraphs: [pane.power_note]
        }
    }
}
