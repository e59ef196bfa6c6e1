// AaLabel: the caption at the left of a font sheet row ("Font Size:"): one
// line of "Noto Sans" 34 in ink, 300 wide, cut with an ellipsis. Its user
// gives the text and the place; its height is the text's own.
import QtQuick
import Velmar.Ui
import Velmar.Reader

Text {
    width: 300
    height: implicitHeight
    font: Fonts.font("Noto Sans", 34)
    color: Appearance.dark_mode ? "#FFFFFF" : "#000000"
    horizontalAlignment: Text.AlignLeft
    verticalAlignment: Text.AlignTop
    wrapMode: Text.NoWrap
    elide: Text.ElideRight
    textFormat: Text.PlainText
}
