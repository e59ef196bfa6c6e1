// WifiPanel: the Wi-Fi quick panel ("WI-FI"): a card under the status
// bar's Wi-Fi button with the radio's on/off row, the networks in reach
// and a link to the Wi-Fi page, over a backdrop that closes it.
//
// Its interface, with the backdrop (a tap raises close), the card, the
// title, the on/off row (`wifi_on` is its switch: a tap flips it, then
// raises wifi_toggled) and the link row (open_settings with "wifi") drawn
// so far; the rows of networks come with the window's panels.
// `battery_text_width` (88 or 0) is the status bar's extra width left of
// the icon, by which the card follows it.
import QtQuick
import Velmar.Ui
import Velmar.Session

Item {
    id: panel

    property alias wifi_on: toggle.is_on
    property bool wifi_busy: false
    property bool wifi_joining_saved: false
    property string wifi_request_target: ""
    property string wifi_status: ""
    property RowList wifi_panel_networks: null
    property real battery_text_width: 0

    signal close()
    signal open_settings(string key)
    signal wifi_network_chosen(int row)
    signal wifi_toggled()

    x: 0
    y: 0
    width: 1264
    height: 1680

    TouchArea {
        objectName: "WifiBackdrop"
        x: 0; y: 0; width: 1264; height: 1680
        onClicked: panel.close()
    }
    Rectangle {
        objectName: "WifiCard"
        x: 320; y: 180; width: 880; height: 326
        color: Style.paper
        border.width: 3
        border.color: Style.ink

        TouchArea {
            x: 0; y: 0; width: 880; height: 326
        }
        ToggleSwitch {
            id: toggle
            objectName: "WifiSwitch"
            x: 40; y: 33
            onToggled: panel.wifi_toggled()
        }
        Text {
            objectName: "WifiPanelTitle"
            x: 162; y: 42; width: 678; height: implicitHeight
            text: "WI-FI" + (toggle.is_on ? ": ENABLED" : ": DISABLED")
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 30)
            color: Style.ink
        }
        Item {
            x: 0; y: 234; width: 880; height: 92
            Rectangle { x: 3; y: 0; width: 874; height: 1; color: Style.rule }
            Text {
                x: 40; y: 26; width: 800; height: implicitHeight
                text: "Wi-Fi settings"
                textFormat: Text.PlainText
                font: Fonts.font("Noto Serif Italic", 32)
                color: Style.ink
            }
            TouchArea {
                objectName: "WifiLinkArea"
                x: 0; y: 0; width: 880; height: 92
                onClicked: panel.open_settings("wifi")
            }
        }
    }
}
