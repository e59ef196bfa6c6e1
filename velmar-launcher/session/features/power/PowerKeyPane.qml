// PowerKeyPane: the second pane of "Power and sleep": what the power key
// does and the PIN lock. While the session's PIN lock is wired up the PIN
// row is a switch (its tick only a request: the session sets `pin_enabled`
// when it shows the PIN screen), otherwise a row that reads "Not
// available"; either way a tap raises `pin_lock_pressed`. `pin_enabled` is
// the pane's to write.
// qmllint disable unqualified
import QtQuick
import Velmar.Session

Item {
    id: pane

    property string power_status_text: "Power off"
    property bool pin_available: true
    property bool pin_enabled: false

    signal pin_lock_pressed()

    x: 0
    y: 0
    width: WindowSize.width
    height: 1680

    SectionHeading {
        objectName: "PowerKeyHeading"
        x: 64; y: 318; width: 1136; height: 50
        text: "Power Key"
    }
    SettingsRow {
        objectName: "HoldRow"
        x: 64; y: 390
        title: "Press and hold"
        value: pane.power_status_text
        chevron: false
    }
    SettingsRow {
        objectName: "ShortPressRow"
        x: 64; y: 494
        title: "Short press"
        value: "Sleep"
        chevron: false
        rule: false
    }
    SectionHeading {
        objectName: "ScreenLockHeading"
        x: 64; y: 628; width: 1136; height: 50
        text: "Screen Lock"
    }
    Loader {
        x: 64; y: 700
        sourceComponent: pane.pin_available ? pin_switch : pin_missing
    }
    Component {
        id: pin_switch
        OptionRow {
            id: pin_row

            objectName: "PinSwitchRow"
            label: "PIN lock:"
            onToggled: {
                pane.pin_enabled = pin_row.checked;
                pane.pin_lock_pressed();
            }
            Binding { target: pin_row; property: "checked"; value: pane.pin_enabled }
        }
    }
    Component {
        id: pin_missing
        SettingsRow {
            objectName: "PinMissingRow"
            title: "PIN lock"
            value: "Not available"
            chevron: true
            onTapped: pane.pin_lock_pressed()
        }
    }
    NoteText {
        objectName: "PinNote"
        x: 64; y: 830
        paragraphs: [pane.pin_available ? "Ask for a four-digit PIN when the device wakes."
                                        : "This build does not protect the device with an Orvell PIN."]
    }
}
