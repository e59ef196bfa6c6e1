// IcBatteryFill: the battery gauge's level bar, one ink rectangle inside a
// transparent square of `size`, as long as `level` (0 to 1) of the full bar.
// The bar's box is fixed in the icons' 24-unit frame (x 3.9, y 9.2, 13.2 by
// 5.6 units), so it sits inside IcBattery's outline of the same size.
import QtQuick
import Velmar.Reader

Item {
    id: fill

    property real size: 40
    property real level: 0

    width: size
    height: size

    Rectangle {
        objectName: "BatteryBar"
        x: Math.fround(fill.size * (3.9 / 24))
        y: Math.fround(fill.size * (9.2 / 24))
        width: Math.fround(fill.size * (13.2 / 24) * fill.level)
        height: Math.fround(fill.size * (5.6 / 24))
        color: Appearance.dark_mode ? "#FFFFFF" : "#000000"
        antialiasing: false
    }
}
