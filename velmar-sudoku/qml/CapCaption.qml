// CapCaption: a key's caption, "Noto Sans" 48, centred both ways in the
// box it is given (the key's face) and cut at its end when too wide.
import QtQuick
import Velmar.Ui

Text {
    id: caption

    property string caption_text: ""
    property color ink: Look.ink

    text: caption.caption_text
    textFormat: Text.PlainText
    font: Fonts.font("Noto Sans", 48)
    color: caption.ink
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    elide: Text.ElideRight
    maximumLineCount: 1
}
