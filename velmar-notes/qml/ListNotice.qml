// ListNotice: one text of the list page's notices (the empty-list title and
// hint, the status line): plain text in ink, wrapped at words and
// top-aligned unless the user of it says otherwise.
import QtQuick
import Velmar.Ui

Text {
    textFormat: Text.PlainText
    color: Look.ink
    wrapMode: Text.WordWrap
    verticalAlignment: Text.AlignTop
}
