// BatterySlot: the box at the top right of the chrome that holds the
// window's battery gauge; it reaches about 2 pixels above the window's top
// edge. It draws nothing itself and takes no touches.
import QtQuick
import Velmar.Reader

Rectangle {
    id: slot

    required property WindowModel win

    x: slot.win.surface_width - 100
    y: Math.fround(-2.0916667)
    width: 70
    height: 70
    color: "transparent"

    BatteryGauge {
        objectName: "BatteryGauge"
        x: 0
        y: 0
        size: 70
        percent: slot.win.battery_level
        status: slot.win.battery_text
    }
}
