// BodyText: the app's text preset (Noto Sans 30, one elided line, centred
// vertically, in the foreground colour). Peer and file names are plain text.
import QtQuick
import Velmar.Ui

Text {
    property int size: 30
    font: Fonts.font("Noto Sans", size)
    textFormat: Text.PlainText
    verticalAlignment: Text.AlignVCenter
    horizontalAlignment: Text.AlignLeft
    elide: Text.ElideRight
    color: Look.ink
}
