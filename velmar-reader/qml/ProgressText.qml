// ProgressText: the bottom bar's progress line (pages, percent, time left as
// the reader words it), centred across the window, one line, cut with an
// ellipsis when wider than the window.
import QtQuick
import Velmar.Ui
import Velmar.Reader

Text {
    id: line

    required property WindowModel win

    x: 0
    y: Math.fround(line.win.surface_height - 270 - 10.3)
    width: line.win.surface_width
    text: line.win.progress_text
    textFormat: Text.PlainText
    font: Fonts.font("Noto Sans", 29)
    color: Appearance.dark_mode ? "#FFFFFF" : "#000000"
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignTop
    wrapMode: Text.NoWrap
    elide: Text.ElideRight
}
