// HomeMenuRow: one entry of the Home page's popup menu box. Rows follow
// each other 91 apart under a margin of 9; every row but the last is
// underlined. A tap reports the row's index through `chosen`.
// The conditional and repeated parts reach the component's properties by
// id across their own component's edge, a lookup qmllint does not follow.
// qmllint disable unqualified
import QtQuick
import Velmar.Ui
import Velmar.Session

Item {
    id: row

    required property int index
    property string text: ""
    // The number of entries of the menu: the last row has no divider.
    property int entry_count: 0

    signal chosen(int index)

    x: 0
    y: 9 + 91 * index
    width: 380
    height: 91

    Text {
        objectName: "MenuRowLabel"
        x: 45
        y: 0
        width: 332
        height: 91
        text: row.text
        textFormat: Text.PlainText
        font.family: "Noto Sans"
        font.pixelSize: 36
        color: Style.ink
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        wrapMode: Text.NoWrap
    }
    Loader {
        active: row.index < row.entry_count - 1
        sourceComponent: Frame {
            objectName: "MenuRowDivider"
            x: 15
            y: 90
            width: 362
            height: 1
            color: Style.muted
        }
    }
    TouchArea {
        objectName: "MenuRowTouch"
        width: 380
        height: 91
        onClicked: row.chosen(row.index)
    }
}
