// A ring gauge: a grey track and an ink arc from 12 o'clock clockwise over
// the value's share of the circle. The arc is drawn in two halves so that
// neither spans more than half the circle (a whole circle stays drawable).
import QtQuick
import QtQuick.Shapes
import Velmar.Ui

Rectangle {
    id: ring
    property real value: 0
    property real size: 112
    property real thickness: 6
    readonly property real shown: isNaN(value) ? 1 : Math.max(0, Math.min(1, value))
    readonly property real r: (size - thickness) / 2
    readonly property real c: size / 2
    readonly property real theta: shown * 360 * Math.PI / 180
    width: size; height: size
    color: "transparent"

    Rectangle {
        x: 0; y: 0; width: ring.size; height: ring.size
        color: "transparent"
        radius: ring.size / 2
        border.width: ring.thickness
        border.color: Look.rule
    }
    Loader {
        active: ring.shown > 0
        sourceComponent: Shape {
            objectName: "ProgressArc"
            x: 0; y: 0; width: ring.size; height: ring.size
            ShapePath {
                fillColor: "transparent"
                strokeColor: Look.ink
                strokeWidth: ring.thickness
                capStyle: ShapePath.FlatCap
                startX: ring.c; startY: ring.c - ring.r
                PathArc {
                    x: ring.c + ring.r * Math.sin(ring.theta / 2); y: ring.c - ring.r * Math.cos(ring.theta / 2)
                    radiusX: ring.r; radiusY: ring.r
                    direction: PathArc.Clockwise; useLargeArc: false
                }
                PathArc {
                    x: ring.c + ring.r * Math.sin(ring.theta); y: ring.c - ring.r * Math.cos(ring.theta)
                    radiusX: ring.r; radiusY: ring.r
                    direction: PathArc.Clockwise; useLargeArc: false
                }
            }
        }
    }
}
