// WifiPage: "Wi-Fi" ("wifi"): the radio's switch (`wifi_enabled`, its
// owner's both ways), the status, the idle shut-off row, and the rows to
// the networks in reach and the saved ones.
//
// Its interface only: the page's own drawing comes with the setup and
// network pages; this one draws its ground, title and back control so far.
import QtQuick
import Velmar.Session

PageFrame {
    title: "Wi-Fi"

    property bool wifi_enabled: false
    property bool connected: false
    property string network_name: ""
    property string status: ""
    property string idle_off_text: ""
    property var notes: []

    signal switch_toggled()
    signal idle_off_tapped()
    signal open_available()
    signal open_saved()
}
