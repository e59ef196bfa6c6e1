// The host of "wifi": the Wi-Fi page bound to the window. The switch is
// `wifi_enabled` both ways and reports wifi_toggled once the window holds
// the new state. Back goes through the window's page switch: to the
// settings, or, while the first-run setup runs, one step back.
import QtQuick
import Velmar.Session

WifiPage {
    id: host

    required property WindowModel win

    connected: host.win.wifi_connected
    network_name: host.win.wifi_network_name
    status: host.win.wifi_status
    idle_off_text: host.win.wifi_idle_off_text
    notes: host.win.wifi_notes
    Binding { target: host; property: "wifi_enabled"; value: host.win.wifi_enabled }
    onWifi_enabledChanged: if (host.win.wifi_enabled !== host.wifi_enabled) host.win.wifi_enabled = host.wifi_enabled

    onBack: host.win.fn_select_page("settings")
    onSwitch_toggled: host.win.raise.wifi_toggled()
    onIdle_off_tapped: host.win.raise.open_wifi_power_saving()
    onOpen_available: host.win.raise.open_wifi_join()
    onOpen_saved: host.win.raise.open_wifi_edit()
}
