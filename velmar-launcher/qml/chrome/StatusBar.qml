// StatusBar: the strip across the top of the window (1264 x 160): the
// clock, and the buttons of the front light, Bluetooth, Wi-Fi, the battery
// (with its percentage while `show_battery_percentage`), sync and search.
// A tap on a button raises icon_tapped with its key: "light", "bt",
// "wifi", "batt", "sync" or "find".
//
// Its interface, with the ground, the clock and the buttons' tap boxes in
// their places so far (the glyphs come with the window's chrome). Left
// edges without the percentage: light 637, Bluetooth 733, Wi-Fi 829,
// battery 925 (96 wide), sync 1021, search 1117; with it light 549,
// Bluetooth 645, Wi-Fi 741, battery 837 (184 wide). A hidden button leaves
// its place empty.
pragma ComponentBehavior: Bound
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

    signal icon_tapped(string key)

    readonly property real shift: bar.show_battery_percentage ? 88 : 0

    x: 0
    y: 0
    width: 1264
    height: 160

    Rectangle {
        objectName: "StatusGround"
        x: 0; y: 0; width: 1264; height: 157
        color: Style.ground
    }
    Text {
        objectName: "StatusClock"
        x: 64; y: 80 - height / 2; width: 240; height: implicitHeight
        text: bar.status_clock_text
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 29)
        color: Style.ink
        elide: Text.ElideRight
        maximumLineCount: 1
    }

    // [key, left edge, width, shown]
    readonly property var buttons: [
        ["light", 637 - bar.shift, 96, bar.has_frontlight],
        ["bt", 733 - bar.shift, 96, bar.has_bluetooth],
        ["wifi", 829 - bar.shift, 96, true],
        ["batt", 925 - bar.shift, bar.show_battery_percentage ? 184 : 96, true],
        ["sync", 1021, 96, bar.status_bar_items === "all"],
        ["find", 1117, 96, bar.status_bar_items === "all" || bar.status_bar_items === "search"]
    ]
    Repeater {
        model: bar.buttons
        delegate: TouchArea {
            id: button
            required property var modelData
            objectName: "StatusButton:" + button.modelData[0]
            x: button.modelData[1]
            y: 0
            width: button.modelData[2]
            height: 160
            visible: button.modelData[3]
            enabled: button.modelData[3]
            onClicked: bar.icon_tapped(button.modelData[0])
        }
    }
}
