// TocRowItem: one contents entry, 82 high: its title indented 40 per level
// (bold for the entry being read) and a grey rule on the row's last line.
// The title box ends where the rule ends, whatever the level.
import QtQuick
import Velmar.Ui
import Velmar.Reader

Item {
    id: row

    property string title: ""
    property int level: 0
    property bool current: false
    property real inset: 0
    property real rule_width: 0

    signal clicked()

    height: 82

    Text {
        objectName: "TocRowTitle"
        x: row.inset + 40 * row.level
        y: 16.9
        width: row.rule_width - 40 * row.level
        text: row.title
        textFormat: Text.PlainText
        font: Fonts.font(row.current ? "Noto Sans Bold" : "Noto Sans", 34)
        color: Appearance.dark_mode ? "#FFFFFF" : "#000000"
        horizontalAlignment: Text.AlignLeft
        wrapMode: Text.NoWrap
        elide: Text.ElideRight
    }
    Rectangle {
        objectName: "TocRowRule"
        x: row.inset
        y: 81
        width: row.rule_width
        height: 1
        color: "#AAAAAA"
    }
    TouchArea {
        x: 0
        y: 0
        width: row.width
        height: 82
        onClicked: row.clicked()
    }
}
