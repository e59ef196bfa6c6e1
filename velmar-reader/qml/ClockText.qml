// ClockText: the clock at the left of the chrome's status row, one line, cut
// with an ellipsis past 300 pixels.
import QtQuick
import Velmar.Ui
import Velmar.Reader

Text {
    id: clock

    required property WindowModel win

    x: 50
    y: 12.7
    width: 300
    text: clock.win.clock_text
    textFormat: Text.PlainText
    font: Fonts.font("Noto Sans", 29)
    color: Appearance.dark_mode ? "#FFFFFF" : "#000000"
    horizontalAlignment: Text.AlignLeft
    verticalAlignment: Text.AlignTop
    wrapMode: Text.NoWrap
    elide: Text.ElideRight
}
