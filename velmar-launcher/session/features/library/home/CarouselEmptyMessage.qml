// CarouselEmptyMessage: the message under the empty frame; it wraps onto
// further lines rather than being cut.
import QtQuick
import Velmar.Session

Text {
    x: 80
    width: 1106
    height: 56
    textFormat: Text.PlainText
    font.family: "Noto Sans"
    font.pixelSize: 40
    color: Style.ink
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    wrapMode: Text.WordWrap
    elide: Text.ElideNone
}
