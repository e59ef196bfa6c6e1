// WifiLoginPageSlot: the root's slot 18 of 67 (InnerMainWindow places it),
// "WifiLoginPage", with its condition and its page's bindings to the window.
import QtQuick
import Velmar.Session

RootSlot {
    id: slot

    required property WindowModel win

    name: "WifiLoginPage"
    active: slot.win.current_page === Pages.wifi_login
    // qmllint disable unqualified
    sourceComponent: Component {
        WifiLoginPage {
            manual: slot.win.wifi_login_hidden
            network: slot.win.wifi_login_network
            password: slot.win.wifi_password
            wifi_request_shown: slot.win.wifi_request_shown
            wifi_password_mask: slot.win.wifi_password_mask
            wifi_login_message: slot.win.wifi_login_message
            wifi_show_password: slot.win.wifi_show_password
            onBack: slot.win.raise.wifi_login_back()
            onCancel_clicked: slot.win.raise.wifi_login_back()
            onJoin_clicked: (network, password) => slot.win.raise.wifi_login_submitted(network, password)
            onPassword_edited: (password) => slot.win.raise.wifi_password_edited(password)
            onShow_password_clicked: slot.win.raise.wifi_show_password_toggled()
        }
    }
    // qmllint enable unqualified
}
