// BatteryStatus: the battery as a glyph, `size` square: the battery outline
// with a bar inside that grows with the charge, and while the device is on
// power a bolt over it, in ink where it lies over the empty part of the bar
// and cut out of the filled part.
//
// `status` is the power supply's own word. Its comparisons are exact:
// "Charging", "Full" and "Not charging" mean on power (a paused charge is
// still on power), anything else, "full" and the empty text included, does
// not. "Full" fills the bar whatever `percent` says, since a full battery
// may report a charge a little under 100; otherwise the bar is `percent`
// held to 0..100 (-1, unknown, leaves it empty).
//
// Inner measures, as fractions of `size`: the bar at (0.1625, 23/60),
// 7/30 high, 0.55 wide when full.
// qmllint disable unqualified
import QtQuick
import Velmar.Ui
import Velmar.Session

Item {
    id: glyph

    property int percent: -1
    property string status: ""
    property real size: 70
    // The same input under the other screens' name.
    property alias charge_state: glyph.status

    readonly property real fill_fraction: glyph.status === "Full" ? 1
        : Math.max(0, Math.min(100, glyph.percent)) / 100
    readonly property bool on_power: glyph.status === "Charging" || glyph.status === "Full"
                                     || glyph.status === "Not charging"
    // The same values under the other screens' names.
    readonly property alias fill: glyph.fill_fraction
    readonly property alias plugged: glyph.on_power

    readonly property real bar_x: glyph.size * 0.1625
    readonly property real bar_y: glyph.size * 23 / 60
    readonly property real bar_height: glyph.size * 7 / 30
    readonly property real bar_width: glyph.size * 0.55 * glyph.fill_fraction

    // Both bolts share this outline; it crosses the bar from top to bottom.
    readonly property string bolt: "M 12.8 9.4 L 8.0 12.3 L 10.6 12.3 L 9.3 14.6 L 14.8 11.4 L 12.0 11.4 Z"

    width: glyph.size
    height: glyph.size

    IcBattery {
        objectName: "BatteryOutline"
        size: glyph.size
        color: Style.ink
        x: (glyph.size - size) / 2
        y: (glyph.size - size) / 2
    }
    Rectangle {
        objectName: "BatteryBar"
        x: glyph.bar_x
        y: glyph.bar_y
        width: glyph.bar_width
        height: glyph.bar_height
        color: Style.ink
    }
    Loader {
        objectName: "BatteryPowerSlot"
        active: glyph.on_power
        sourceComponent: PathGlyph {
            objectName: "BatteryPowerMark"
            x: (glyph.size - width) / 2
            y: 0
            width: glyph.size
            height: glyph.size
            fit: PathGlyph.Whole
            stroke_width: 0
            fill_color: Style.ink
            path: glyph.bolt
        }
    }
    Loader {
        objectName: "BatteryBoltSlot"
        active: glyph.on_power && glyph.fill_fraction > 0
        x: glyph.bar_x
        y: glyph.bar_y
        sourceComponent: Item {
            objectName: "BatteryBoltMark"
            width: glyph.bar_width
            height: glyph.bar_height
            clip: true

            PathGlyph {
                x: -glyph.bar_x
                y: -glyph.bar_y
                width: glyph.size
                height: glyph.size
                fit: PathGlyph.Whole
                stroke_width: 0
                fill_color: Style.ground
                path: glyph.bolt
            }
        }
    }
}
