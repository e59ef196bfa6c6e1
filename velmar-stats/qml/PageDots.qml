// One dot per page, the current one filled, centred near the bottom. Dots
// are 44 apart, so no more than 28 fit across the window; past that the
// row would run off both edges (and a library of a million books would
// make two hundred thousand of them), so the page and the count are
// written out instead ("Page 3 of 200,001", the program's text).
import QtQuick
import QtQuick.Shapes
import Velmar.Ui

Item {
    id: dots
    property int page: 0
    property int count: 1
    property string text: ""
    readonly property int most: Math.floor(Look.window_width / 44)
    readonly property bool fits: dots.count <= dots.most

    Rectangle {
        objectName: "PageDotRow"
        visible: dots.fits
        x: (Look.window_width - 44 * dots.count) / 2; y: 1628; width: 44 * dots.count; height: 20
        color: "transparent"

        // Each dot a path, not a rounded rectangle: the software renderer
        // cuts a rounded rectangle's right and bottom edges at the panels'
        // fractional scale, and the dots lost their right side on the glass.
        Repeater {
            model: dots.fits ? Math.max(dots.count, 0) : 0
            Shape {
                id: dot
                required property int index
                x: 12 + 44 * dot.index; y: 0; width: 20; height: 20
                ShapePath {
                    strokeColor: Look.ink; strokeWidth: 1
                    fillColor: dot.index === dots.page ? Look.ink : Look.paper
                    PathAngleArc { centerX: 10; centerY: 10; radiusX: 9.5; radiusY: 9.5; startAngle: 0; sweepAngle: 360 }
                }
            }
        }
    }
    Text {
        objectName: "PageCountText"
        visible: !dots.fits
        x: 64; y: 1618; width: 1136; height: 40
        text: dots.text
        textFormat: Text.PlainText
        font.family: "Noto Sans"; font.pixelSize: 26
        color: Look.ink
        horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight; maximumLineCount: 1
    }
}
