// WifiSharePage: sharing the books over Wi-Fi (key "share"), with the
// calibre connection beside it: the sharing body bound to the sharing state
// the sharing feature writes. The two switches show the window's
// `share_running` and `calibre_running`; their taps reach
// wifi_share_toggled and calibre_toggled, whose handlers start or stop the
// program and show the answer. Back goes to "transfer"; the "Wi Fi connection:" row ("Open"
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
    sharing_on: page.win.share_running
    calibre_on: page.win.calibre_running

    onBack: page.win.fn_show_page(Pages.transfer)
    onCalibre_toggled: page.win.raise.calibre_toggled()
    onNetwork_tapped: page.win.fn_show_page(Pages.wifi)
    onShare_toggled: page.win.raise.wifi_share_toggled()
}
