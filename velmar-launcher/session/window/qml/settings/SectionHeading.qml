// SectionHeading: the bold caption above a group of rows on a settings
// page: a band in the page's colour (the page gives its place and size,
// usually 1136 x 50) with one line of Noto Sans Bold 27 in ink from x 14,
// at most 1108 wide and cut with an ellipsis, centred in the band's first
// 50 units whatever the band's height (a caption taller than 50 overhangs
// it equally above and below). It takes no touches.
// qmllint disable unqualified
import QtQuick
import Velmar.Ui
import Velmar.Session

Rectangle {
    id: band

    property string text: ""

    implicitWidth: 1136
    implicitHeight: 50
    color: Style.ground

    Text {
        objectName: "HeadingText"
        x: 14
        y: (50 - height) / 2
        width: 1108
        text: band.text
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans Bold", 27)
        color: Style.ink
        horizontalAlignment: Text.AlignLeft
        verticalAlignment: Text.AlignTop
        wrapMode: Text.NoWrap
        elide: Text.ElideRight
    }
}
