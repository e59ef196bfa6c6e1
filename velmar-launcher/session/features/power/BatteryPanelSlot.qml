// BatteryPanelSlot: the root's slot 55 of 67 (InnerMainWindow places it),
// "BatteryPanel", with its condition and its page's bindings to the window.
import QtQuick
import Velmar.Session

RootSlot {
    id: slot

    required property WindowModel win
    required property bool locked

    name: "BatteryPanel"
    active: slot.win.open_panel === Panels.battery && !slot.locked
    // The backdrop closes it, "Power settings" opens the power page (and
    // closes it).
    // qmllint disable unqualified
    sourceComponent: Component {
        BatteryPanel {
            battery_percent: slot.win.battery_percent
            battery_status: slot.win.battery_status
            low_battery_warning: slot.win.low_battery_warning
            battery_report: slot.win.battery_report
            onClose: slot.win.fn_open_panel("")
            onOpen_settings: (key) => slot.win.fn_open_page(key)
        }
    }
    // qmllint enable unqualified
}
