// WifiPanel: the Wi-Fi quick panel under the status bar's Wi-Fi button: the
// radio's on/off row ("WI-FI: ENABLED" / "WI-FI: DISABLED", 117 high), up
// to seven networks in reach, each with its state and a Connect or
// Disconnect button, the running request's status and a link to the Wi-Fi
// page, on a card over a backdrop that closes the panel.
//
// `wifi_on` is the radio's state, its owner's, which the switch shows: a
// tap flips the switch at once (the list follows it) and raises
// wifi_toggled with its new state; the owner's next state moves it again. A
// row's button raises wifi_network_chosen with the row's index; the
// buttons are disabled while `wifi_busy`. The link raises open_settings
// with "wifi". `battery_text_width` (88 or 0) is how far the status bar's
// Wi-Fi button moved left for the battery's percentage; the pointer
// follows it, the card stays.
//
// In the window's logical pixels: the card (320, 180), 880 wide and
//   list_height + 117 + status_height + 116 high, where row_count =
//   min(rows, 7) while the radio is on (else 0), list_height = 137 x
//   row_count, or while nothing is listed max(137, the message's height +
//   52), and status_height = 100 while a status shows under listed rows.
//   The pointer at (854 - battery_text_width, 168).
// A row (874 x 137 at (3, 117 + 137 i) of the card): the signal glyph 58
//   at (40, 39.5), the name (Noto Serif 34) at (120, 22), the state (Noto
//   Sans 26) at (120, 78), the button at (640, 30.5), a hairline at its
//   foot. Rows past `row_count` exist but neither draw nor take taps.
//
// `wifi_joining_saved` is the window's disconnect flag (a disconnection of
// the network in use is under way). Other screens' names for its members:
// busy (wifi_busy), disconnecting (wifi_joining_saved),
// request_target, status, networks (wifi_panel_networks), pointer_shift and
// anchor_shift (battery_text_width).
// qmllint disable unqualified
import QtQuick
import Velmar.Ui
import Velmar.Session

Item {
    id: panel

    property bool wifi_on: false
    property bool wifi_busy: false
    property bool wifi_joining_saved: false
    property string wifi_request_target: ""
    property string wifi_status: ""
    property RowList wifi_panel_networks: null
    property real battery_text_width: 0

    property alias disconnecting: panel.wifi_joining_saved
    property alias request_target: panel.wifi_request_target
    property alias pointer_shift: panel.battery_text_width

    signal close()
    signal open_settings(string key)
    signal wifi_network_chosen(int row)
    signal wifi_toggled(bool on)

    readonly property int network_count: panel.wifi_panel_networks ? panel.wifi_panel_networks.count : 0
    readonly property int row_count: toggle.checked ? Math.min(panel.network_count, 7) : 0
    readonly property real list_height: panel.row_count !== 0 ? panel.row_count * 137
        : Math.max(137, message.implicitHeight + 52)
    readonly property real status_height: panel.wifi_status !== "" && panel.row_count !== 0 ? 100 : 0
    readonly property real card_height: panel.list_height + 117 + panel.status_height + 116

    x: 0
    y: 0
    width: WindowSize.width
    height: 1680

    TouchArea {
        objectName: "WifiBackdrop"
        x: 0; y: 0; width: WindowSize.width; height: 1680
        onClicked: panel.close()
    }
    Frame {
        objectName: "WifiCard"
        x: 320; y: 180; width: 880; height: panel.card_height
        color: Style.ground
        frame_width: 3
        frame_color: Style.ink

        // Taps on the card that no control takes stop here.
        TouchArea {
            x: 0; y: 0; width: 880; height: panel.card_height
        }
        Binding { target: toggle; property: "checked"; value: panel.wifi_on }
        PanelToggleRow {
            id: toggle
            objectName: "WifiToggleRow"
            x: 0; y: 0; height: 117
            label: "WI-FI"
            onToggled: panel.wifi_toggled(toggle.checked)
        }
        Repeater {
            model: panel.wifi_panel_networks
            delegate: Item {
                id: row
                required property int index
                required property int bars
                required property string ssid
                required property bool in_use
                required property bool saved
                required property bool secure
                readonly property bool joining: row.ssid === panel.wifi_request_target
                objectName: "WifiRow:" + row.index
                x: 3; y: 117 + 137 * row.index; width: 874; height: 137
                visible: row.index < panel.row_count

                IcWifi {
                    x: 40; y: 39.5
                    size: 58
                    bars: row.bars
                    color: Style.ink
                }
                Text {
                    objectName: "WifiRowName"
                    x: 120; y: 22; width: 514; height: 48
                    text: row.ssid
                    textFormat: Text.PlainText
                    font: Fonts.font("Noto Serif", 34)
                    color: Style.ink
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                Text {
                    objectName: "WifiRowState"
                    x: 120; y: 78; width: 514; height: implicitHeight
                    text: row.joining ? "Connecting..."
                        : row.in_use ? (panel.wifi_joining_saved ? "Disconnecting..." : "Connected")
                        : row.saved ? "Saved · Not connected"
                        : row.secure ? "Password required" : "Open network"
                    textFormat: Text.PlainText
                    font: Fonts.font("Noto Sans", 26)
                    color: Style.ink
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                PanelRowButton {
                    objectName: "WifiRowButton"
                    x: 640; y: 30.5
                    enabled: !panel.wifi_busy
                    text: row.joining || (row.in_use && panel.wifi_joining_saved) ? "Please wait"
                        : row.in_use ? "Disconnect" : "Connect"
                    onClicked: panel.wifi_network_chosen(row.index)
                }
                Frame {
                    x: 0; y: 136; width: 874; height: 1
                    color: Style.rule
                }
            }
        }
        Text {
            id: message
            objectName: "WifiMessage"
            visible: panel.row_count === 0
            x: 40; y: 143; width: 800; height: implicitHeight
            text: panel.wifi_status !== "" ? panel.wifi_status
                : toggle.checked ? "No networks found. Scan again in Wi-Fi settings."
                : "Turn on Wi-Fi to find a network."
            textFormat: Text.PlainText
            font: Fonts.font("Noto Serif", 32)
            color: Style.ink
            wrapMode: Text.WordWrap
        }
        Loader {
            active: panel.status_height > 0
            x: 40; y: panel.list_height + 133
            sourceComponent: Text {
                objectName: "WifiStatusLine"
                width: 800; height: 76
                text: panel.wifi_status
                textFormat: Text.PlainText
                font: Fonts.font("Noto Sans", 26)
                color: Style.ink
                wrapMode: Text.WordWrap
                elide: Text.ElideRight
            }
        }
        PanelLinkRow {
            objectName: "WifiLinkRow"
            x: 0; y: panel.list_height + 117 + panel.status_height; height: 116
            text: toggle.checked && panel.network_count > panel.row_count
                ? "All networks & Wi-Fi settings" : "Wi-Fi settings"
            onClicked: panel.open_settings(Pages.wifi)
        }
    }
    PanelPointer {
        objectName: "WifiPointer"
        x: 854 - panel.battery_text_width
    }
}
