// StatusBar: the strip across the top of the window (full width x 160, its last
// 3 rows left clear): the clock at the left and the buttons of the front
// light, Bluetooth, Wi-Fi, the battery (with its percentage while
// `show_battery_percentage`), sync and search. A tap on a button raises
// icon_tapped with its key: "light", "bt", "wifi", "batt", "sync" or
// "find". The bar writes nothing itself.
//
// Left edges without the percentage: light 637, Bluetooth 733, Wi-Fi 829,
// battery 925 (96 wide), sync 1021, search 1117; with it light 549,
// Bluetooth 645, Wi-Fi 741, battery 837 (184 wide, the glyph at 101 in it
// and the percentage left of the glyph). The wider battery button follows
// the choice alone, also while the charge is unknown and no percentage
// shows. A hidden button leaves its place empty: the others never move.
//
// The light, Bluetooth, sync and search buttons, the clock, the percentage
// and the sync badge exist only while their conditions hold.
//
// Other screens' names for its members: label and clock_text
// (status_clock_text), items (status_bar_items), show_percentage,
// wifi_bars (wifi_signal_bars), wifi_busy (wifi_request_active),
// bluetooth_enabled (bluetooth_on), battery_x, battery_glyph_x.
// qmllint disable unqualified
import QtQuick
import Velmar.Ui
import Velmar.Session

Item {
    id: bar

    property int battery_percent: -1
    property string battery_status: ""
    property string status_bar_items: "all"
    property string status_clock_text: ""
    property bool show_battery_percentage: false
    property bool has_bluetooth: true
    property bool has_frontlight: true
    property bool wifi_enabled: false
    property bool wifi_connected: false
    property bool wifi_request_active: false
    property bool bluetooth_on: false
    property bool bluetooth_connected: false
    property bool sync_badge: false
    property int wifi_signal_bars: -1

    property alias label: bar.status_clock_text
    property alias clock_text: bar.status_clock_text
    property alias items: bar.status_bar_items
    property alias show_percentage: bar.show_battery_percentage
    property alias wifi_bars: bar.wifi_signal_bars
    property alias wifi_busy: bar.wifi_request_active
    property alias bluetooth_enabled: bar.bluetooth_on

    signal icon_tapped(string key)

    readonly property real shift: bar.show_battery_percentage ? 88 : 0
    readonly property real battery_x: (bar.show_battery_percentage ? 929 : 973) - (bar.show_battery_percentage ? 92 : 48)
    readonly property real battery_glyph_x: (bar.show_battery_percentage ? 57 : 13) + (bar.show_battery_percentage ? 44 : 0)
    // A radio that is on and still looking draws its glyph in grey.
    readonly property color waiting: Style.muted

    x: 0
    y: 0
    width: WindowSize.width
    height: 160

    Rectangle {
        objectName: "StatusGround"
        x: 0; y: 0; width: WindowSize.width; height: 157
        color: Style.ground
    }
    Loader {
        active: bar.status_clock_text !== ""
        sourceComponent: Text {
            objectName: "StatusClock"
            x: 64; y: 80 - height / 2; width: 240; height: implicitHeight
            text: bar.status_clock_text
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 29)
            color: Style.ink
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }

    // The light: the sun's disc and its rays, 52 square at (22, 54).
    Loader {
        active: bar.has_frontlight
        x: 637 - bar.shift
        sourceComponent: Item {
            objectName: "StatusButton:light"
            width: 96; height: 160
            IcSun {
                objectName: "StatusSun"
                x: 22 + (52 - size) / 2; y: 54 + (52 - size) / 2
                size: 52
                filled: false
                color: Style.ink
            }
            IcSunRays {
                x: 22 + (52 - size) / 2; y: 54 + (52 - size) / 2
                size: 52
                color: Style.ink
            }
            TouchArea {
                x: 0; y: 0; width: 96; height: 160
                onClicked: bar.icon_tapped(Panels.light)
            }
        }
    }
    Loader {
        active: bar.has_bluetooth
        x: 733 - bar.shift
        sourceComponent: Item {
            objectName: "StatusButton:bt"
            width: 96; height: 160
            IcBluetooth {
                objectName: "StatusBluetooth"
                x: 13 + (70 - size) / 2; y: 45 + (70 - size) / 2
                size: 70
                off: !bar.bluetooth_on
                color: bar.bluetooth_on && !bar.bluetooth_connected ? bar.waiting : Style.ink
            }
            TouchArea {
                x: 0; y: 0; width: 96; height: 160
                onClicked: bar.icon_tapped(Panels.bluetooth)
            }
        }
    }
    Item {
        objectName: "StatusButton:wifi"
        x: 829 - bar.shift; y: 0; width: 96; height: 160
        IcWifi {
            objectName: "StatusWifi"
            x: 13 + (70 - size) / 2; y: 45 + (70 - size) / 2
            size: 70
            bars: bar.wifi_connected ? bar.wifi_signal_bars : 3
            busy: bar.wifi_enabled && bar.wifi_request_active
            off: !bar.wifi_enabled
            color: bar.wifi_enabled && !bar.wifi_connected ? bar.waiting : Style.ink
        }
        TouchArea {
            x: 0; y: 0; width: 96; height: 160
            onClicked: bar.icon_tapped(Panels.wifi)
        }
    }
    Item {
        objectName: "StatusButton:batt"
        x: bar.battery_x; y: 0
        width: bar.show_battery_percentage ? 184 : 96; height: 160
        Item {
            x: bar.battery_glyph_x; y: 45; width: 70; height: 70
            Loader {
                active: bar.show_battery_percentage && bar.battery_percent >= 0
                x: -88
                sourceComponent: Text {
                    objectName: "StatusPercent"
                    width: 80; height: 70
                    text: Math.min(bar.battery_percent, 100) + "%"
                    textFormat: Text.PlainText
                    font: Fonts.font("Noto Sans", 29)
                    color: Style.ink
                    horizontalAlignment: Text.AlignRight
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
            BatteryStatus {
                objectName: "StatusBattery"
                x: (70 - size) / 2; y: (70 - size) / 2
                size: 70
                percent: bar.battery_percent
                status: bar.battery_status
            }
        }
        TouchArea {
            x: 0; y: 0; width: parent.width; height: 160
            onClicked: bar.icon_tapped(Panels.battery)
        }
    }
    Loader {
        active: bar.status_bar_items === "all"
        x: 1021
        sourceComponent: Item {
            objectName: "StatusButton:sync"
            width: 96; height: 160
            Item {
                x: 13; y: 45; width: 70; height: 70
                IcRefresh {
                    x: (70 - size) / 2; y: (70 - size) / 2
                    size: 70
                    color: Style.ink
                }
                // It overhangs the glyph's box to the right.
                Loader {
                    active: bar.sync_badge
                    x: 76
                    sourceComponent: Rectangle {
                        objectName: "SyncBadge"
                        width: 20; height: 20; radius: 10
                        color: Style.ink
                    }
                }
            }
            TouchArea {
                x: 0; y: 0; width: 96; height: 160
                onClicked: bar.icon_tapped("sync")
            }
        }
    }
    Loader {
        active: bar.status_bar_items === "all" || bar.status_bar_items === "search"
        x: 1117
        sourceComponent: Item {
            objectName: "StatusButton:find"
            width: 96; height: 160
            IcSearch {
                x: 13 + (70 - size) / 2; y: 45 + (70 - size) / 2
                size: 70
                color: Style.ink
            }
            TouchArea {
                x: 0; y: 0; width: 96; height: 160
                onClicked: bar.icon_tapped("find")
            }
        }
    }
}
