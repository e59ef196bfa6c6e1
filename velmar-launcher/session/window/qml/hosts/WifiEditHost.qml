// The host of "wifi-edit": the saved networks bound to the window, its page
// index the window's both ways. Back goes to the Wi-Fi page.
import QtQuick
import Velmar.Session

WifiEditPage {
    id: host

    required property WindowModel win

    networks: host.win.wifi_networks
    saved_networks: host.win.wifi_saved_networks
    wifi_all_selected: host.win.wifi_all_selected
    wifi_select_label: host.win.wifi_select_label
    wifi_panel_status: host.win.wifi_panel_status
    Binding { target: host; property: "page"; value: host.win.wifi_edit_page }
    onPageChanged: if (host.win.wifi_edit_page !== host.page) host.win.wifi_edit_page = host.page

    onBack: host.win.current_page = "wifi"
    onSelect_all_clicked: host.win.raise.wifi_select_all()
    onSaved_tapped: (row) => host.win.raise.wifi_saved_toggled(row)
    onForget_clicked: host.win.raise.wifi_marked_confirmed()
}
