// WifiSharePage: sharing the books over Wi-Fi (key "share"), with the
// calibre connection beside it: the sharing body bound to the sharing state
// the session publishes. The two switches are the window's `share_running`
// and `calibre_running` both ways; their taps reach wifi_share_toggled and
// calibre_toggled, whose handlers start or stop the program and publish
// again. Back goes to "transfer"; the "Wi Fi connection:" row ("Open"
// while Wi-Fi is off) opens the Wi-Fi page.
import QtQuick
import Velmar.Session

ShareOptions {
    id: page

    required property WindowModel win

    address: page.win.share_address
    notes: page.win.sharing_notes
    code_shown: page.win.share_qr_shown
    message: page.win.calibre_status
    code: page.win.share_qr_code // qmllint disable type
    network: page.win.share_wifi_action

    Binding {
        target: page
        property: "sharing_on"
        value: page.win.share_running
    }
    onSharing_onChanged: if (page.win.share_running !== page.sharing_on) page.win.share_running = page.sharing_on
    Binding {
        target: page
        property: "calibre_on"
        value: page.win.calibre_running
    }
    onCalibre_onChanged: if (page.win.calibre_running !== page.calibre_on) page.win.calibre_running = page.calibre_on

    onBack: page.win.current_page = "transfer"
    onCalibre_toggled: page.win.raise.calibre_toggled()
    onNetwork_tapped: page.win.current_page = "wifi"
    onShare_toggled: page.win.raise.wifi_share_toggled()
}
