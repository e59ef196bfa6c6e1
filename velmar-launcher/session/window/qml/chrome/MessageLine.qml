// MessageLine: a line of text laid over the page while `message_text` is
// not empty, in three parts, one a slot each (so the band and its rule stay
// put while the text changes): `part` 0 the paper band just above the
// navigation bar, 1 the rule along its top, 2 the text itself, centred on
// one line and cut with an ellipsis. It takes no touches: the page under it
// stays reachable around the words.
//
//   band  (0, 1457), full width x 96, paper
//   rule  (64, 1457), 1136 x 1
//   text  (64, 1457), 1136 x 96: "Noto Sans" 30, ink
import QtQuick
import Velmar.Ui
import Velmar.Session

Item {
    id: line

    required property WindowModel win
    property int part: 0

    x: 0
    y: 0
    width: WindowSize.width
    height: 1680

    Rectangle {
        visible: line.part === 0
        x: 0; y: 1457; width: WindowSize.width; height: 96
        color: Style.paper
    }
    Frame {
        visible: line.part === 1
        x: 64; y: 1457; width: 1136; height: 1
        color: Style.ink
    }
    Text {
        objectName: "MessageLineText"
        visible: line.part === 2
        x: 64; y: 1457; width: 1136; height: 96
        text: line.win.message_text
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 30)
        color: Style.ink
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        maximumLineCount: 1
    }
}
