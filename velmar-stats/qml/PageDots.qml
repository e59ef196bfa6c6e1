// One dot per page, the current one filled, centred near the bottom. Dots
// are 44 apart, so no more than 28 fit across the window; past that the
// row would run off both edges (and a library of a million books would
// make two hundred thousand of them), so the page and the count are
// written out instead ("Page 3 of 200,001", the program's text).
import QtQuick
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

        Repeater {
            model: dots.fits ? Math.max(dots.count, 0) : 0
            Rectangle {
                required property int index
                x: 12 + 44 * index; y: 0; width: 20; height: 20
                radius: 10
                border.width: 1; border.color: Look.ink
                color: index === dots.page ? Look.ink : Look.paper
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
