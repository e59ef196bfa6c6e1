// The host of the status bar: its taps open the quick panels ("wifi",
// "batt", "light", "bt" written into `open_panel`), "find" reaches
// open_search and "sync" open_update, leaving `open_panel` alone. While a
// panel is open its backdrop lies over the bar, so a tap on a button only
// closes the panel.
import QtQuick
import Velmar.Session

StatusBar {
    id: host

    required property WindowModel win

    battery_percent: host.win.battery_percent
    battery_status: host.win.battery_status
    show_battery_percentage: host.win.show_battery_percentage
    status_bar_items: host.win.status_bar_items
    has_bluetooth: host.win.has_bluetooth
    has_frontlight: host.win.has_frontlight
    wifi_enabled: host.win.wifi_enabled
    wifi_connected: host.win.wifi_connected
    wifi_signal_bars: host.win.wifi_signal_bars
    wifi_request_active: host.win.wifi_request_active
    status_clock_text: host.win.status_clock_text
    bluetooth_on: host.win.bluetooth_on
    bluetooth_connected: host.win.bluetooth_connected
    sync_badge: host.win.sync_badge

    onIcon_tapped: (key) => {
        if (key === "find") host.win.raise.open_search();
        else if (key === "sync") host.win.raise.open_update();
        else host.win.open_panel = key;
    }
}
