// WifiJoinPageSlot: the root's slot 16 of 67 (InnerMainWindow places it),
// "WifiJoinPage", with its condition and its page's bindings to the window.
import QtQuick
import Velmar.Session

RootSlot {
    id: slot

    required property WindowModel win

    name: "WifiJoinPage"
    active: slot.win.current_page === Pages.wifi_join
    // qmllint disable unqualified
    sourceComponent: Component {
        WifiNetworksPage {
            networks: slot.win.wifi_panel_networks
            busy: slot.win.wifi_busy
            joining_saved: slot.win.wifi_joining_saved
            request_target: slot.win.wifi_request_target
            status: slot.win.wifi_status
            page: slot.win.wifi_join_page
            onBack: slot.win.fn_show_page(Pages.wifi)
            onRescan: slot.win.raise.wifi_scan()
            onAdd_network: slot.win.raise.wifi_join_other()
            onNetwork_tapped: (row) => slot.win.raise.wifi_network_chosen(row)
            onPaged: (n) => slot.win.raise.wifi_join_paged(n)
        }
    }
    // qmllint enable unqualified
}
