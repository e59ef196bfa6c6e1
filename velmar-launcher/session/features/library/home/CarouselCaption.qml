// CarouselCaption: one caption line under a carousel's centre cover, as
// wide as the cover, cut with an ellipsis when longer.
import QtQuick
import Velmar.Session

Text {
    height: 56
    textFormat: Text.PlainText
    font.family: "Noto Sans"
    font.pixelSize: 40
    color: Style.ink
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    wrapMode: Text.NoWrap
    elide: Text.ElideRight
}
