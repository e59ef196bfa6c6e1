// StorageNotice: the list page's words while the notes folder cannot be
// used, worded by where notes live.
import QtQuick
import Velmar.Ui

Text {
    property bool stored_on_device: false
    height: 200
    text: stored_on_device ? "Notes storage is unavailable. Return Home and try again."
                           : "The card is not there. Notes live on the card, and this comes back on its own the moment it does."
    textFormat: Text.PlainText
    font: Fonts.font("Noto Serif", 40)
    color: Look.ink
    wrapMode: Text.WordWrap
    verticalAlignment: Text.AlignTop
}
