// WifiEditPageSlot: the root's slot 17 of 67 (InnerMainWindow places it),
// "WifiEditPage", with its condition and its page's bindings to the window.
import QtQuick
import Velmar.Session

RootSlot {
    id: slot

    required property WindowModel win

    name: "WifiEditPage"
    active: slot.win.current_page === Pages.wifi_edit
    // qmllint disable unqualified
    sourceComponent: Component {
        WifiEditPage {
            networks: slot.win.wifi_networks
            saved_networks: slot.win.wifi_saved_networks
            wifi_all_selected: slot.win.wifi_all_selected
            wifi_select_label: slot.win.wifi_select_label
            wifi_panel_status: slot.win.wifi_panel_status
            page: slot.win.wifi_edit_page
            onBack: slot.win.fn_show_page(Pages.wifi)
            onSelect_all_clicked: slot.win.raise.wifi_select_all()
            onSaved_tapped: (row) => slot.win.raise.wifi_saved_toggled(row)
            onForget_clicked: slot.win.raise.wifi_marked_confirmed()
            onPaged: (n) => slot.win.raise.wifi_edit_paged(n)
        }
    }
    // qmllint enable unqualified
}
