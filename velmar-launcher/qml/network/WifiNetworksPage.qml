// WifiNetworksPage: "Wi-Fi networks" ("wifi-join"): the networks in reach,
// eight a page, with "Re-scan" and "Add network" at the foot. Its page
// index is its owner's both ways; the page shown is that index held within
// the pages there are.
//
// Its interface only: the page's own drawing comes with the setup and
// network pages; this one draws its ground, title and back control so far.
import QtQuick
import Velmar.Ui
import Velmar.Session

PageFrame {
    id: page

    title: "Wi-Fi networks"

    property RowList networks: null
    property bool busy: false
    property bool joining_saved: false
    property string request_target: ""
    property string status: ""
    property int page: 0
    readonly property int page_count: {
        const n = Math.ceil((page.networks ? page.networks.count : 0) / 8);
        return isNaN(n) || n < 1 ? 1 : n;
    }
    readonly property int shown_page: Math.max(0, Math.min(page.page, page.page_count - 1))

    signal rescan()
    signal add_network()
    signal network_tapped(int row)
}
