// PenBatteryRing: the pen's charge at a glance, at (1188, 428), 64 x 64:
// ten arcs of the circle of radius 40 about (50, 50) in a 100 x 100 view
// box, each 26 degrees with 10 between, that fill clockwise from twelve
// o'clock in tenths of the charge; the bolt in the middle while the pen is
// attached. It shows only while the session has a reading of the pen, never
// on the sleep, hand-over and lock screens (its slot's condition), and takes
// no touches.
//
//   lit = floor((p + 5) / 10), at most 10, 0 for a negative p (no reading):
//   5 % lights the first arc, 95 % and over all ten.
import QtQuick
import Velmar.Ui
import Velmar.Session

Item {
    id: ring

    required property WindowModel win

    // The arcs, clockwise; arc k runs from 36k + 5 to 36k + 31 degrees.
    readonly property var arcs: [
        "M 53.49 10.15 A 40 40 0 0 1 70.60 15.71",
        "M 76.24 19.81 A 40 40 0 0 1 86.82 34.37",
        "M 88.97 41.00 A 40 40 0 0 1 88.97 59.00",
        "M 86.82 65.63 A 40 40 0 0 1 76.24 80.19",
        "M 70.60 84.29 A 40 40 0 0 1 53.49 89.85",
        "M 46.51 89.85 A 40 40 0 0 1 29.40 84.29",
        "M 23.76 80.19 A 40 40 0 0 1 13.18 65.63",
        "M 11.03 59.00 A 40 40 0 0 1 11.03 41.00",
        "M 13.18 34.37 A 40 40 0 0 1 23.76 19.81",
        "M 29.40 15.71 A 40 40 0 0 1 46.51 10.15"
    ]
    readonly property int lit: {
        const p = ring.win.pen_battery_percent;
        return p < 0 ? 0 : Math.min(Math.floor((p + 5) / 10), 10);
    }

    x: 1188
    y: 428
    width: 64
    height: 64

    Repeater {
        model: ring.arcs
        delegate: PenRingSegment {
            required property int index
            required property string modelData
            objectName: "PenRingSegment" + index
            segment: index
            commands: modelData
        }
        onItemAdded: (index, item) => item.lit = Qt.binding(() => index < ring.lit)
    }
    Loader {
        objectName: "PenChargeBoltSlot"
        active: ring.win.pen_attached
        x: -9.8
        y: -12
        sourceComponent: PenChargeBolt {}
    }
}
