// DetailsLine: one line of the details page's text, 45 pixels under the
// one before, in the card's coordinates; one line, cut with an ellipsis.
import QtQuick
import Velmar.Ui
import Velmar.Reader

Text {
    id: line

    required property WindowModel win
    required property int index
    required property string modelData

    x: 47
    y: line.win.details_text_y - 25 + 45 * line.index - 12.1
    width: 1119
    text: line.modelData
    textFormat: Text.PlainText
    font: Fonts.font("Noto Sans", 34)
    elide: Text.ElideRight
    color: Appearance.dark_mode ? "#FFFFFF" : "#000000"
}
