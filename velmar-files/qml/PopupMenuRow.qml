// PopupMenuRow: one item of the popup menu, 91 high: its label in italic,
// its hint right-aligned in grey (at most 200 wide, ending at W - 38), a
// thin rule over every row but the first, and a tap zone over the row.
import QtQuick
import Velmar.Ui

Item {
    id: item_row

    required property string hint
    required property string label
    required property int index
    readonly property real hint_width: hint_text.implicitWidth
    readonly property real c: Math.min(hint_width, 200)
    signal chosen(int index)

    height: 91

    Text {
        objectName: "MenuLabel"
        x: 45; y: 5; width: item_row.width - 83 - item_row.c; height: 91
        text: item_row.label
        textFormat: Text.PlainText
        font: Fonts.font("Noto Serif Italic", 36)
        color: Theme.ink
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    Text {
        id: hint_text
        objectName: "MenuHint"
        x: item_row.width - 38 - item_row.c; y: 5; width: item_row.c; height: 91
        text: item_row.hint
        textFormat: Text.PlainText
        font: Fonts.font("Noto Serif Italic", 36)
        color: Theme.hint
        horizontalAlignment: Text.AlignRight
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    Rectangle {
        objectName: "MenuRule"
        visible: item_row.index > 0
        x: 15; y: 0; width: item_row.width - 30; height: 1
        color: Theme.detail
    }
    TouchArea {
        objectName: "MenuItemArea"
        x: 0; y: 0; width: item_row.width; height: 91
        onClicked: item_row.chosen(item_row.index)
    }
}
