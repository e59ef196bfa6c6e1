// The host of the Wi-Fi quick panel: its switch is `wifi_enabled` both
// ways; the backdrop closes the panel; the link opens the Wi-Fi page (and
// closes the panel); rows and the switch reach wifi_network_chosen and
// wifi_toggled. The card follows its icon by 88 while the battery's
// percentage shows.
import QtQuick
import Velmar.Session

WifiPanel {
    id: host

    required property WindowModel win

    Binding {
        target: host
        property: "wifi_on"
        value: host.win.wifi_enabled
    }
    onWifi_onChanged: if (host.win.wifi_enabled !== host.wifi_on) host.win.wifi_enabled = host.wifi_on

    wifi_busy: host.win.wifi_busy
    wifi_joining_saved: host.win.wifi_joining_saved
    wifi_request_target: host.win.wifi_request_target
    wifi_panel_networks: host.win.wifi_panel_networks
    wifi_status: host.win.wifi_status
    battery_text_width: host.win.show_battery_percentage ? 88 : 0

    onClose: host.win.open_panel = ""
    onOpen_settings: (key) => host.win.fn_open_page(key)
    onWifi_network_chosen: (row) => host.win.raise.wifi_network_chosen(row)
    onWifi_toggled: host.win.raise.wifi_toggled()
}
