// BatteryGauge: the battery symbol of the chrome: the outline, a bar as long
// as the charge, and a lightning bolt while the device is on its charger.
// Where the bar lies under the bolt, the bolt is drawn in paper so it stays
// readable over a full bar. No text, no touches.
//
//   size     edge of the square gauge (70 in the chrome)
//   percent  charge in percent, -1 when there is no reading
//   status   the battery's status word as the device reports it
import QtQuick
import Velmar.Reader

Item {
    id: gauge

    property real size: 70
    property int percent: -1
    property string status: ""

    // "Full" fills the bar whatever the percentage says; otherwise the
    // percentage, kept within 0 to 100 (no reading, -1, is an empty bar).
    readonly property real level: gauge.status === "Full"
        ? 1.0 : Math.max(Math.min(Math.fround(gauge.percent), 100), 0) / 100
    // Exact words: "charging" in lower case is not on the charger.
    readonly property bool on_charger: gauge.status === "Charging" || gauge.status === "Full"
        || gauge.status === "Not charging"

    readonly property color ink: Appearance.dark_mode ? "#FFFFFF" : "#000000"
    readonly property color paper: Appearance.dark_mode ? "#000000" : "#FFFFFF"
    readonly property string bolt: "M 12.8,9.4 L 8,12.3 L 10.6,12.3 L 9.3,14.6 L 14.8,11.4 L 12,11.4 Z"

    width: size
    height: size

    IcBattery {
        objectName: "BatteryOutline"
        x: 0
        y: 0
        size: gauge.size
        color: gauge.ink
    }
    IcBatteryFill {
        objectName: "BatteryFill"
        x: 0
        y: 0
        size: gauge.size
        level: gauge.level
    }
    Loader {
        active: gauge.on_charger
        sourceComponent: Solid {
            objectName: "ChargeBolt"
            size: gauge.size
            color: gauge.ink
            path: gauge.bolt
        }
    }
    // The same bolt in paper, seen only through a clip that is exactly the
    // bar.
    Loader {
        active: gauge.on_charger && gauge.level > 0
        x: Math.fround(gauge.size * (3.9 / 24))
        y: Math.fround(gauge.size * (9.2 / 24))
        sourceComponent: Item {
            objectName: "ChargeBoltOnFill"
            width: Math.fround(gauge.size * (13.2 / 24) * gauge.level)
            height: Math.fround(gauge.size * (5.6 / 24))
            clip: true

            Solid {
                x: -gauge.size * (3.9 / 24)
                y: -gauge.size * (9.2 / 24)
                size: gauge.size
                color: gauge.paper
                path: gauge.bolt
            }
        }
    }
}
