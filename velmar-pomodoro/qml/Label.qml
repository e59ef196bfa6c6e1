// Label: a one-line text of the timer's screens: "Noto Sans" in ink,
// centred vertically in its box, elided at its end.
import QtQuick
import Velmar.Ui

Text {
    property int size: 30
    textFormat: Text.PlainText
    font: Fonts.font("Noto Sans", size)
    color: Look.ink
    verticalAlignment: Text.AlignVCenter
    elide: Text.ElideRight
    maximumLineCount: 1
}
