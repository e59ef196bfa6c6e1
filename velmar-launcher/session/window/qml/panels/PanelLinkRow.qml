// PanelLinkRow: the row at the foot of a quick panel that leads to its
// settings page, 880 wide and `height` high (92 unless the panel sets
// another): a hairline along its top and `text` in Noto Serif Italic 32 at
// (40, (height - 92) / 2 + 26). A tap anywhere on it raises clicked.
import QtQuick
import Velmar.Ui
import Velmar.Session

Item {
    id: row

    property string text: ""

    signal clicked()

    width: 880
    height: 92

    Frame {
        x: 3; y: 0; width: 874; height: 1
        color: Style.rule
    }
    Text {
        objectName: "PanelLinkText"
        x: 40; y: (row.height - 92) / 2 + 26; width: 800; height: implicitHeight
        text: row.text
        textFormat: Text.PlainText
        font: Fonts.font("Noto Serif Italic", 32)
        color: Style.ink
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    TouchArea {
        objectName: "PanelLinkArea"
        x: 0; y: 0; width: 880; height: row.height
        onClicked: row.clicked()
    }
}
