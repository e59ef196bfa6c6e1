// WifiPanelSlot: the root's slot 53 of 67 (InnerMainWindow places it),
// "WifiPanel", with its condition and its page's bindings to the window.
import QtQuick
import Velmar.Session

RootSlot {
    id: slot

    required property WindowModel win
    required property bool locked

    name: "WifiPanel"
    active: slot.win.open_panel === Panels.wifi && !slot.locked
    // qmllint disable unqualified
    sourceComponent: Component {
        WifiPanel {
            wifi_on: slot.win.wifi_enabled
            wifi_busy: slot.win.wifi_busy
            wifi_joining_saved: slot.win.wifi_joining_saved
            wifi_request_target: slot.win.wifi_request_target
            wifi_panel_networks: slot.win.wifi_panel_networks
            wifi_status: slot.win.wifi_status
            battery_text_width: slot.win.show_battery_percentage ? 88 : 0
            onClose: slot.win.fn_open_panel("")
            onOpen_settings: (key) => slot.win.fn_open_page(key)
            onWifi_network_chosen: (row) => slot.win.raise.wifi_network_chosen(row)
            onWifi_toggled: (on) => slot.win.raise.wifi_toggled(on)
        }
    }
    // qmllint enable unqualified
}
