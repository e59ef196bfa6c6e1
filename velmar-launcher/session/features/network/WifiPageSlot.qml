// WifiPageSlot: the root's slot 15 of 67 (InnerMainWindow places it),
// "WifiPage", with its condition and its page's bindings to the window.
import QtQuick
import Velmar.Session

RootSlot {
    id: slot

    required property WindowModel win

    name: "WifiPage"
    active: slot.win.current_page === Pages.wifi
    // qmllint disable unqualified
    sourceComponent: Component {
        WifiPage {
            wifi_enabled: slot.win.wifi_enabled
            connected: slot.win.wifi_connected
            network_name: slot.win.wifi_network_name
            status: slot.win.wifi_status
            idle_off_text: slot.win.wifi_idle_off_text
            notes: slot.win.wifi_notes
            onBack: slot.win.fn_select_page(Pages.settings)
            onSwitch_toggled: (on) => slot.win.raise.wifi_toggled(on)
            onIdle_off_tapped: slot.win.raise.open_wifi_power_saving()
            onOpen_available: slot.win.raise.open_wifi_join()
            onOpen_saved: slot.win.raise.open_wifi_edit()
        }
    }
    // qmllint enable unqualified
}
