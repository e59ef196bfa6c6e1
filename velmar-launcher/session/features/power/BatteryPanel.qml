// BatteryPanel: the battery quick panel under the status bar's battery
// button: "Battery", the low-battery warning while there is one, the
// battery glyph (112) with the charge, the state in plain words and a line
// that explains it, and "Power settings", which opens the power page; on a
// card over a backdrop that closes the panel.
//
// The charge: "Unavailable" below 0, else min(percent, 100) and "%". The
// state and the line below it, by the power supply's word (compared
// exactly): "Full" Fully charged / Ready to unplug; "Charging" Charging /
// Connected to power; "Not charging" Charging paused / Connected; battery
// is not charging; "Discharging" On battery / the report and " remaining"
// (nothing while the report is empty or "discharging"); any other word
// Status unavailable / nothing.
//
// In the window's logical pixels: the card (320, 180), 880 x 392 + band,
// where band = 66 while `low_battery_warning` is not empty and everything
// under the title moves down by it; the warning (Noto Sans 30, wrapped,
// never cut) at (40, 88) of the card; the pointer (950, 168), whatever the
// percentage setting (the battery button's glyph stays put).
//
// Other screens' names for its members: percent (battery_percent), status
// (battery_status), warning (low_battery_warning), report (battery_report).
// qmllint disable unqualified
import QtQuick
import Velmar.Ui
import Velmar.Session

Item {
    id: panel

    property int battery_percent: -1
    property string battery_status: ""
    property string low_battery_warning: ""
    property string battery_report: ""

    signal close()
    signal open_settings(string key)

    readonly property real warning_height: panel.low_battery_warning !== "" ? 66 : 0
    readonly property real card_height: 392 + panel.warning_height
    readonly property string charge_text: panel.battery_percent < 0 ? "Unavailable"
        : Math.min(panel.battery_percent, 100) + "%"
    readonly property string state_text: {
        switch (panel.battery_status) {
        case "Full": return "Fully charged";
        case "Discharging": return "On battery";
        case "Not charging": return "Charging paused";
        case "Charging": return "Charging";
        default: return "Status unavailable";
        }
    }
    // An empty report would leave " remaining" on its own: the line stays
    // empty then.
    readonly property string detail_text: {
        switch (panel.battery_status) {
        case "Charging": return "Connected to power";
        case "Full": return "Ready to unplug";
        case "Not charging": return "Connected; battery is not charging";
        case "Discharging":
            return panel.battery_report === "" || panel.battery_report === "discharging"
                ? "" : panel.battery_report + " remaining";
        default: return "";
        }
    }

    x: 0
    y: 0
    width: WindowSize.width
    height: 1680

    TouchArea {
        objectName: "BatteryBackdrop"
        x: 0; y: 0; width: WindowSize.width; height: 1680
        onClicked: panel.close()
    }
    Frame {
        objectName: "BatteryCard"
        x: 320; y: 180; width: 880; height: panel.card_height
        color: Style.ground
        frame_width: 3
        frame_color: Style.ink

        TouchArea {
            x: 0; y: 0; width: 880; height: panel.card_height
        }
        Text {
            objectName: "BatteryPanelTitle"
            x: 40; y: 30; width: 800; height: implicitHeight
            text: "Battery"
            textFormat: Text.PlainText
            font: Fonts.font("Noto Serif", 42)
            color: Style.ink
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Loader {
            active: panel.low_battery_warning !== ""
            x: 40; y: 88
            sourceComponent: Text {
                objectName: "BatteryWarningLine"
                width: 800; height: implicitHeight
                text: panel.low_battery_warning
                textFormat: Text.PlainText
                font: Fonts.font("Noto Sans", 30)
                color: Style.ink
                wrapMode: Text.WordWrap
            }
        }
        BatteryStatus {
            objectName: "BatteryPanelGlyph"
            x: 40; y: 100 + panel.warning_height
            size: 112
            percent: panel.battery_percent
            status: panel.battery_status
        }
        Text {
            objectName: "BatteryCharge"
            x: 178; y: 108 + panel.warning_height; width: 662; height: implicitHeight
            text: panel.charge_text
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 42)
            color: Style.ink
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Text {
            objectName: "BatteryState"
            x: 178; y: 164 + panel.warning_height; width: 662; height: implicitHeight
            text: panel.state_text
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 30)
            color: Style.ink
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Text {
            objectName: "BatteryDetail"
            x: 40; y: 236 + panel.warning_height; width: 800; height: implicitHeight
            text: panel.detail_text
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 28)
            color: Style.ink
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        PanelLinkRow {
            objectName: "BatteryLinkRow"
            x: 0; y: 300 + panel.warning_height; height: 92
            text: "Power settings"
            onClicked: panel.open_settings(Pages.power)
        }
    }
    PanelPointer {
        objectName: "BatteryPointer"
        x: 950
    }
}
