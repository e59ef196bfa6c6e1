// FrontlightPage: "Frontlight" ("frontlight"): the light's switch, its
// brightness and warmth, the natural light's AUTO switch, and the bedtime
// row that opens the schedule. Its four light values are its owner's both
// ways. No supported session device has a front light the session drives,
// so no route leads here; it is built from its properties all the same.
//
// Its interface only, but for the bedtime row, which stands 310 lower
// while the light is on (the brightness and warmth rows open above it):
//
//   "Bedtime:"  (64, 700 or 1010), 196 wide: "Noto Serif" 36
//   the time    (284, 706 or 1016), 160 wide: "Noto Sans" 32
//   glyph       (430, 708 or 1018), a square of 40
//   touch area  (64, 700 or 1010), 1136 x 104: opens the schedule
import QtQuick
import Velmar.Ui
import Velmar.Session

PageFrame {
    id: page

    title: "Frontlight"

    property bool light_on: false
    property real brightness: 0
    property real warmth: 0
    property bool natural_on: false
    property bool has_warmth: false
    property string bedtime: "22:00"
    readonly property real row_y: page.light_on ? 1010 : 700

    signal changed()
    signal preview(real brightness, real warmth)
    signal natural_toggled()
    signal open_schedule()

    Text {
        objectName: "FrontlightBedtimeLabel"
        x: 64; y: page.row_y; width: 196; height: implicitHeight
        text: "Bedtime:"
        textFormat: Text.PlainText
        font: Fonts.font("Noto Serif", 36)
        color: Style.ink
    }
    Text {
        objectName: "FrontlightBedtime"
        x: 284; y: page.row_y + 6; width: 160; height: implicitHeight
        text: page.bedtime
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 32)
        color: Style.ink
    }
    IcChevronDown {
        objectName: "FrontlightBedtimeGlyph"
        x: 430; y: page.row_y + 8
        size: 40
        color: Style.ink
    }
    TouchArea {
        objectName: "FrontlightBedtimeRow"
        x: 64; y: page.row_y; width: 1136; height: 104
        onClicked: page.open_schedule()
    }
}
