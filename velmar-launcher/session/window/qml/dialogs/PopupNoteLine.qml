// PopupNoteLine: the note line a popup of the window can carry under its
// question, showing the popup's `note` (empty while the popup has none or
// is gone). One text 800 wide, "Noto Sans" 30, wrapped at word boundaries
// in the ink, its height the text's own so the popup grows with a long note.
import QtQuick
import Velmar.Session

Text {
    property string note: ""

    width: 800
    height: implicitHeight
    text: note
    font.family: "Noto Sans"
    font.pixelSize: 30
    wrapMode: Text.WordWrap
    textFormat: Text.PlainText
    color: Style.ink
}
