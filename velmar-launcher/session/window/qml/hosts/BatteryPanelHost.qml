// The host of the battery quick panel: the backdrop closes it, "Power
// settings" opens the power page (and closes it).
import QtQuick
import Velmar.Session

BatteryPanel {
    id: host

    required property WindowModel win

    battery_percent: host.win.battery_percent
    battery_status: host.win.battery_status
    low_battery_warning: host.win.low_battery_warning
    battery_report: host.win.battery_report

    onClose: host.win.open_panel = ""
    onOpen_settings: (key) => host.win.fn_open_page(key)
}
