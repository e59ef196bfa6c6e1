// SettingsPage: the settings index ("settings"): a header titled "Settings"
// whose back control raises `back`, and under it, from y 290, one column
// of entries (SettingsIndexRow) packed without gaps, each opening one
// settings page by its key through `open_page(key)`:
//
//   "Date and time" time, "Language" language, "Wi Fi connection" wifi,
//   "Bluetooth connection" bluetooth (while `show_bluetooth`), "Accounts"
//   accounts, "Sharing and transfer" transfer, "Cloud folder" cloud (while
//   `show_cloud`), "Software update" update, "Power and sleep" power,
//   "Frontlight" frontlight (while `show_frontlight`), "Home and
//   appearance" appearance, "Device information" device, and "About",
//   followed by a blank and `product_name` when there is one, about.
//
// The key is the entry's glyph as well as its page. Every entry is
// `row_height` high: 96 while the Cloud folder entry shows, else 104, so
// thirteen entries or twelve both end by y 1538. An entry whose flag turns
// on is made in its place and the ones below move down; one whose flag
// turns off is dropped. The page keeps nothing of its own: the window's
// slot binds its four inputs and answers its two callbacks (back to Home;
// the key to the window's page-opening function).
//
// Other names. The window's members behind the inputs are `has_bluetooth`,
// `cloud_available` (also called `has_cloud`) and `has_frontlight`; pages
// designed with those names for the inputs themselves bind these.
// The entries reach the page's members by id across their own component's
// edge, a lookup qmllint does not follow.
// qmllint disable unqualified
import QtQuick
import Velmar.Ui
import Velmar.Session

Rectangle {
    id: page

    property bool show_bluetooth: true
    property bool show_cloud: false
    property bool show_frontlight: true
    property string product_name: ""

    signal back()
    signal open_page(string key)

    readonly property string about_title: product_name === "" ? "About" : "About " + product_name
    readonly property real row_height: show_cloud ? 96 : 104
    // How many of the entries shown come and go: 0 or 1 each.
    readonly property int bluetooth_rows: show_bluetooth ? 1 : 0
    readonly property int cloud_rows: show_cloud ? 1 : 0
    readonly property int frontlight_rows: show_frontlight ? 1 : 0

    x: 0
    y: 0
    width: WindowSize.width
    height: 1680
    color: Style.ground

    PageHeader {
        objectName: "SettingsHeader"
        x: 0
        y: 0
        width: WindowSize.width
        height: 264
        title: "Settings"
        onBack: page.back()
    }

    Item {
        objectName: "SettingsList"
        x: 0
        y: 290
        width: WindowSize.width
        height: 1680

        // The entries stand one under the other without gaps; an entry's
        // place is how many shown entries come before it.
        Item {
            x: 0
            y: 0

            SettingsIndexRow {
                objectName: "SettingsEntry:time"
                x: 64
                y: page.row_height * 0
                height: page.row_height
                title: "Date and time"
                key: Pages.time
                onTapped: page.open_page(key)
            }
            SettingsIndexRow {
                objectName: "SettingsEntry:language"
                x: 64
                y: page.row_height * 1
                height: page.row_height
                title: "Language"
                key: Pages.language
                onTapped: page.open_page(key)
            }
            SettingsIndexRow {
                objectName: "SettingsEntry:wifi"
                x: 64
                y: page.row_height * 2
                height: page.row_height
                title: "Wi Fi connection"
                key: Pages.wifi
                onTapped: page.open_page(key)
            }
            Loader {
                x: 64
                y: page.row_height * 3
                active: page.show_bluetooth
                sourceComponent: SettingsIndexRow {
                    objectName: "SettingsEntry:bluetooth"
                    height: page.row_height
                    title: "Bluetooth connection"
                    key: Pages.bluetooth
                    onTapped: page.open_page(key)
                }
            }
            SettingsIndexRow {
                objectName: "SettingsEntry:accounts"
                x: 64
                y: page.row_height * (3 + page.bluetooth_rows)
                height: page.row_height
                title: "Accounts"
                key: Pages.accounts
                onTapped: page.open_page(key)
            }
            SettingsIndexRow {
                objectName: "SettingsEntry:transfer"
                x: 64
                y: page.row_height * (4 + page.bluetooth_rows)
                height: page.row_height
                title: "Sharing and transfer"
                key: Pages.transfer
                onTapped: page.open_page(key)
            }
            Loader {
                x: 64
                y: page.row_height * (5 + page.bluetooth_rows)
                active: page.show_cloud
                sourceComponent: SettingsIndexRow {
                    objectName: "SettingsEntry:cloud"
                    height: page.row_height
                    title: "Cloud folder"
                    key: Pages.cloud
                    onTapped: page.open_page(key)
                }
            }
            SettingsIndexRow {
                objectName: "SettingsEntry:update"
                x: 64
                y: page.row_height * (5 + page.bluetooth_rows + page.cloud_rows)
                height: page.row_height
                title: "Software update"
                key: Pages.update
                onTapped: page.open_page(key)
            }
            SettingsIndexRow {
                objectName: "SettingsEntry:power"
                x: 64
                y: page.row_height * (6 + page.bluetooth_rows + page.cloud_rows)
                height: page.row_height
                title: "Power and sleep"
                key: Pages.power
                onTapped: page.open_page(key)
            }
            Loader {
                x: 64
                y: page.row_height * (7 + page.bluetooth_rows + page.cloud_rows)
                active: page.show_frontlight
                sourceComponent: SettingsIndexRow {
                    objectName: "SettingsEntry:frontlight"
                    height: page.row_height
                    title: "Frontlight"
                    key: Pages.frontlight
                    onTapped: page.open_page(key)
                }
            }
            SettingsIndexRow {
                objectName: "SettingsEntry:appearance"
                x: 64
                y: page.row_height * (7 + page.bluetooth_rows + page.cloud_rows + page.frontlight_rows)
                height: page.row_height
                title: "Home and appearance"
                key: Pages.appearance
                onTapped: page.open_page(key)
            }
            SettingsIndexRow {
                objectName: "SettingsEntry:device"
                x: 64
                y: page.row_height * (8 + page.bluetooth_rows + page.cloud_rows + page.frontlight_rows)
                height: page.row_height
                title: "Device information"
                key: Pages.device
                onTapped: page.open_page(key)
            }
            SettingsIndexRow {
                objectName: "SettingsEntry:about"
                x: 64
                y: page.row_height * (9 + page.bluetooth_rows + page.cloud_rows + page.frontlight_rows)
                height: page.row_height
                title: page.about_title
                key: Pages.about
                onTapped: page.open_page(key)
            }
        }
    }
}
