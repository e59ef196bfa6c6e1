// WifiPage: "Wi-Fi" ("wifi"): the radio's switch (showing `wifi_enabled`,
// its owner's), one status line, the idle shut-off row, and the rows to the
// networks in reach and the saved ones, with the notes at the foot.
//
// The status line: the owner's `status` while it has one (a request's
// progress or result), else "Connected to " and the network's name, else
// "Not connected" while the switch is on, else "Wi-Fi is off". The switch
// flips at once and reports its new state through `switch_toggled(on)`, so
// the line follows the tap before the owner answers; the owner's next
// state moves the switch again.
// Loaded parts reach the page by id across their component's edge, a
// lookup qmllint does not follow.
// qmllint disable unqualified
import QtQuick
import Velmar.Ui
import Velmar.Session

PageFrame {
    id: wifi

    title: "Wi-Fi"

    property bool wifi_enabled: false
    property bool connected: false
    property string network_name: ""
    property string status: ""
    property string idle_off_text: ""
    property var notes: []

    signal switch_toggled(bool on)
    signal idle_off_tapped()
    signal open_available()
    signal open_saved()

    readonly property string status_line: {
        if (wifi.status !== "")
            return wifi.status;
        if (wifi.connected)
            return "Connected to " + wifi.network_name;
        return switch_row.checked ? "Not connected" : "Wi-Fi is off";
    }

    SectionHeading {
        objectName: "WifiOptionsHeading"
        x: 64; y: 318; width: 1136; height: 50
        text: "Options"
    }
    OptionRow {
        id: switch_row

        objectName: "WifiSwitchRow"
        x: 64; y: 390
        label: "Wi-Fi"
        rule: true
        onToggled: wifi.switch_toggled(switch_row.checked)
    }
    Binding { target: switch_row; property: "checked"; value: wifi.wifi_enabled }
    Text {
        objectName: "WifiStatusLine"
        x: 64; y: 520; width: 1136; height: 100
        text: wifi.status_line
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 30)
        color: Style.ink
        wrapMode: Text.WordWrap
        elide: Text.ElideRight
    }
    SettingsRow {
        objectName: "WifiIdleRow"
        x: 64; y: 638
        title: "While awake, turn off after:"
        value: wifi.idle_off_text
        large_value: true
        chevron: false
        onTapped: wifi.idle_off_tapped()
    }
    Text {
        objectName: "WifiIdleNote"
        x: 64; y: 739; width: 1136; height: 36
        text: "Unused Wi-Fi disconnects sooner when the device sleeps."
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 24)
        color: Style.ink
        clip: true
    }
    SectionHeading {
        objectName: "WifiNetworksHeading"
        x: 64; y: 776; width: 1136; height: 50
        text: "Networks"
    }
    SettingsRow {
        objectName: "WifiAvailableRow"
        x: 64; y: 848
        title: "Available networks"
        value: "Connect"
        large_value: true
        chevron: false
        onTapped: wifi.open_available()
    }
    SettingsRow {
        objectName: "WifiSavedRow"
        x: 64; y: 952
        title: "Saved networks"
        value: "Edit"
        large_value: true
        chevron: false
        onTapped: wifi.open_saved()
    }
    NoteText {
        objectName: "WifiNotes"
        x: 64; y: 1080
        paragraphs: wifi.notes
    }
}
