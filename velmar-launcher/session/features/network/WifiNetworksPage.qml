// WifiNetworksPage: "Wi-Fi networks" ("wifi-join"): the networks in reach,
// eight a page at (64, 280 + 140 i), with "Re-scan" and "Add network" at
// the foot. Its page index is its owner's: the paging bar asks for another
// through `paged`; the page shown is that index held within the pages
// there are (at least one). The running request's status stands as a note
// where the first row would be while the list is empty, else just above
// the foot line. Only the rows' buttons
// wait for a running request; the foot, the paging bar and back never do.
// Loaded parts reach the page by id across their component's edge, a
// lookup qmllint does not follow.
// qmllint disable unqualified
import QtQuick
import Velmar.Ui
import Velmar.Session

PageFrame {
    id: networks_page

    title: "Wi-Fi networks"

    property RowList networks: null
    property bool busy: false
    // The running request is a disconnect.
    property bool joining_saved: false
    property string request_target: ""
    property string status: ""
    property int page: 0
    readonly property int row_count: networks_page.networks ? networks_page.networks.count : 0
    readonly property int page_count: Math.max(1, Math.ceil(networks_page.row_count / 8))
    readonly property int shown_page: Math.max(0, Math.min(networks_page.page, networks_page.page_count - 1))

    signal rescan()
    signal add_network()
    signal network_tapped(int row)
    signal paged(int page)

    WifiJoinNote {
        status: networks_page.status
        networks: networks_page.networks
    }
    Loader {
        active: networks_page.page_count > 1
        sourceComponent: PagingBar {
            objectName: "WifiJoinPaging"
            page: networks_page.shown_page
            page_count: networks_page.page_count
            list_top: 280
            row_height: 140
            rows: 8
            top_limit: 264
            bottom_limit: 1449
            onPaged: (n) => networks_page.paged(n)
        }
    }
    Frame {
        objectName: "WifiJoinFootLine"
        x: 64; y: 1449; width: 1136; height: 1
        color: Style.rule
    }
    Text {
        objectName: "WifiRescanText"
        x: 64; y: 1477; width: 256
        text: "Re-scan"
        font: Fonts.font("Noto Sans", 40)
        color: Style.ink
        elide: Text.ElideRight
    }
    Text {
        objectName: "WifiAddText"
        x: 344; y: 1477; width: 856
        text: "Add network"
        font: Fonts.font("Noto Sans", 40)
        color: Style.ink
        elide: Text.ElideRight
    }
    TouchArea {
        objectName: "WifiRescanTouch"
        x: 0; y: 1449; width: 344; height: 104
        onClicked: networks_page.rescan()
    }
    TouchArea {
        objectName: "WifiAddTouch"
        x: 344; y: 1449; width: 280; height: 104
        onClicked: networks_page.add_network()
    }
    Repeater {
        model: networks_page.networks

        Item {
            id: slot

            required property int index
            required property int bars
            required property string ssid
            required property bool in_use
            required property bool saved
            required property bool secure

            readonly property bool on_page: Math.floor(slot.index / 8) === networks_page.shown_page

            x: 64; y: 280 + (slot.index - networks_page.shown_page * 8) * 140
            width: 1079; height: 140
            visible: slot.on_page
            enabled: slot.on_page

            WifiNetworkRow {
                objectName: "WifiNetworkRow" + slot.index
                index: slot.index
                bars: slot.bars
                name: slot.ssid
                connected: slot.in_use
                saved: slot.saved
                secured: slot.secure
                busy: networks_page.busy
                disconnecting: networks_page.joining_saved
                request_target: networks_page.request_target
                onTapped: (i) => networks_page.network_tapped(i)
            }
        }
    }
}
