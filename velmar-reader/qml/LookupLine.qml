// LookupLine: one row of the look-up card, a line the reader already
// wrapped, indented by its level. A level-1 row keeps the level-0 width
// although it starts further right.
import QtQuick
import Velmar.Ui
import Velmar.Reader

Text {
    id: line

    required property WindowModel win
    required property int index
    required property var model

    readonly property int level: line.model.style

    x: line.level === 0 ? 74 : line.level === 1 ? 93 : 145
    y: line.win.lookup_body_y - line.win.lookup_y + 26.9 + 47 * line.index
    width: line.win.lookup_width - 120 - (line.level === 2 ? 145 : 74)
    text: line.model.text
    textFormat: Text.PlainText
    font: Fonts.font("Noto Sans", 34)
    color: Appearance.dark_mode ? "#FFFFFF" : "#000000"
    horizontalAlignment: Text.AlignLeft
    wrapMode: Text.NoWrap
    elide: Text.ElideRight
}
