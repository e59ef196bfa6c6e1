// PopupMenuRow: one row of the popup menu, 91 high: a check mark at
// (45, 33.5) while the menu shows checks and the row is ticked, the label
// in italic from x 101 (with checks) or 45 up to the hint, the hint in grey
// right-aligned and at most 200 wide ending 38 px before the box's edge, a
// rule inset 15 px on both sides over every row but the first, and a tap
// zone over the whole row.
import QtQuick
import Velmar.Ui

Item {
    id: item_row

    required property int index
    required property string label
    required property string hint
    required property bool ticked
    property bool show_checks: false
    readonly property real hint_width: Math.min(hint_text.implicitWidth, 200)
    readonly property real label_x: item_row.show_checks ? 101 : 45
    signal chosen(int index)

    x: 0
    height: 91

    Loader {
        active: item_row.show_checks && item_row.ticked
        x: 45; y: 33.5
        sourceComponent: IcCheck { objectName: "MenuCheck"; size: 24; color: Look.ink }
    }
    Text {
        objectName: "MenuLabel"
        x: item_row.label_x; y: 5; width: item_row.width - item_row.label_x - 38 - item_row.hint_width; height: 91
        text: item_row.label
        textFormat: Text.PlainText
        font: Fonts.font("Noto Serif Italic", 36)
        color: Look.ink
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    Text {
        id: hint_text
        objectName: "MenuHint"
        x: item_row.width - 38 - item_row.hint_width; y: 5; width: item_row.hint_width; height: 91
        text: item_row.hint
        textFormat: Text.PlainText
        font: Fonts.font("Noto Serif Italic", 36)
        color: Look.secondary
        horizontalAlignment: Text.AlignRight
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    Rectangle {
        objectName: "MenuRule"
        visible: item_row.index > 0
        x: 15; y: 0; width: item_row.width - 30; height: 1
        color: Look.muted
    }
    TouchArea {
        objectName: "MenuItemArea"
        x: 0; y: 0; width: item_row.width; height: 91
        onClicked: item_row.chosen(item_row.index)
    }
}
