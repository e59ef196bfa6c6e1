// TimerWindow: the focus timer's one window: the header on every screen,
// the main screen or the settings sheet below it, and the confirmation
// over everything. Every value comes from the logic; every tap leaves as
// an action code.
import QtQuick
import Velmar.Ui
import Velmar.Pomodoro

Rectangle {
    id: root
    objectName: "TimerWindow"

    required property TimerWindowModel win

    width: root.win.surface_width
    height: root.win.surface_height
    color: Look.paper
    // The shared chrome draws by Look, the app's Appearance.
    Binding { target: Look; property: "dark_mode"; value: root.win.dark_mode }

    HeaderBar {
        objectName: "Header"
        x: 0; y: 0; width: root.width
        title: root.win.settings_open ? "Timer settings" : "Pomodoro"
        back_label: root.win.settings_open ? "Pomodoro" : root.win.back_label
        right_label: root.win.settings_open ? "" : "Settings"
        onBack_tapped: root.win.raise.action(1)
        onRight_tapped: root.win.raise.action(2)
    }
    MainScreen {
        objectName: "MainScreen"
        visible: !root.win.settings_open
        win: root.win
        x: 0; y: 0; width: root.width; height: root.height
    }
    // The sheet and the question are made when they are first shown and
    // let go when they close: a start draws the main screen only.
    Loader {
        objectName: "SettingsSlot"
        active: root.win.settings_open
        x: 64; y: 280; width: root.width - 128; height: Math.max(root.height - 330, 0)
        sourceComponent: SettingsSheet {
            objectName: "SettingsSheet"
            win: root.win
        }
    }
    Loader {
        objectName: "ConfirmationSlot"
        active: root.win.confirm_text !== ""
        x: 0; y: 0; width: root.width; height: root.height
        sourceComponent: Confirmation {
            objectName: "Confirmation"
            win: root.win
        }
    }
}
