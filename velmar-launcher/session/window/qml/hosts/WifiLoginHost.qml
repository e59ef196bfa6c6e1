// The host of "wifi-login": the login page bound to the window. A network
// joined by name (`wifi_login_hidden`) is typed by hand; its name and the
// password are the window's both ways. Back reaches wifi_login_cancel,
// which clears the password and shows the list.
import QtQuick
import Velmar.Session

WifiLoginPage {
    id: host

    required property WindowModel win

    manual: host.win.wifi_login_hidden
    Binding { target: host; property: "network"; value: host.win.wifi_login_network }
    onNetworkChanged: if (host.win.wifi_login_network !== host.network) host.win.wifi_login_network = host.network
    Binding { target: host; property: "password"; value: host.win.wifi_password }
    onPasswordChanged: if (host.win.wifi_password !== host.password) host.win.wifi_password = host.password
    wifi_request_shown: host.win.wifi_request_shown
    wifi_password_mask: host.win.wifi_password_mask
    wifi_login_message: host.win.wifi_login_message
    wifi_show_password: host.win.wifi_show_password

    onBack: host.win.raise.wifi_login_back()
    onCancel_clicked: host.win.raise.wifi_login_back()
    onJoin_clicked: host.win.raise.wifi_login_submitted()
    onPassword_edited: host.win.raise.wifi_password_edited()
    onShow_password_clicked: host.win.raise.wifi_show_password_toggled()
}
