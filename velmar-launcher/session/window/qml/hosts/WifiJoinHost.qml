// The host of "wifi-join": the networks in reach bound to the window, its
// page index the window's both ways. Back goes to the Wi-Fi page, also
// during the first-run setup.
import QtQuick
import Velmar.Session

WifiNetworksPage {
    id: host

    required property WindowModel win

    networks: host.win.wifi_panel_networks
    busy: host.win.wifi_busy
    joining_saved: host.win.wifi_joining_saved
    request_target: host.win.wifi_request_target
    status: host.win.wifi_status
    Binding { target: host; property: "page"; value: host.win.wifi_join_page }
    onPageChanged: if (host.win.wifi_join_page !== host.page) host.win.wifi_join_page = host.page

    onBack: host.win.current_page = "wifi"
    onRescan: host.win.raise.wifi_scan()
    onAdd_network: host.win.raise.wifi_join_other()
    onNetwork_tapped: (row) => host.win.raise.wifi_network_chosen(row)
}
