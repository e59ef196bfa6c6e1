// PopupMenuRow: one row of the popup menu, 91 high: a check mark at
// (45, 33.5) while the menu shows checks and the row is ticked, the label in
// italic from x 101 (with checks) or 45 up to the detail, the detail in grey
// right-aligned and at most 200 wide ending 38 px before the box's edge, a
// separator inset 15 px on both sides over every row but the first, and a
// tap area over the whole row.
import QtQuick
import Velmar.Ui

Item {
    id: r
    property int row: 0
    property string label_text: ""
    property string detail_text: ""
    property bool checked: false
    property bool show_checks: false
    readonly property real detail_width: isNaN(detail.implicitWidth) ? 200 : Math.min(detail.implicitWidth, 200)
    readonly property real label_x: r.show_checks ? 101 : 45
    signal chosen()

    x: 0
    height: 91

    Loader {
        active: r.show_checks && r.checked
        x: 45; y: 33.5
        sourceComponent: CheckGlyph { objectName: "MenuCheck"; size: 24; color: Look.ink }
    }
    Text {
        objectName: "MenuLabel"
        x: r.label_x; y: 5; width: r.width - r.label_x - 38 - r.detail_width; height: 91
        text: r.label_text
        textFormat: Text.PlainText
        font: Fonts.font("Noto Serif Italic", 36)
        color: Look.ink
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    Text {
        id: detail
        objectName: "MenuDetail"
        x: r.width - 38 - r.detail_width; y: 5; width: r.detail_width; height: 91
        text: r.detail_text
        textFormat: Text.PlainText
        font: Fonts.font("Noto Serif Italic", 36)
        color: Look.dark_mode ? "#696969" : "#969696"
        horizontalAlignment: Text.AlignRight
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    Rectangle {
        objectName: "MenuSeparator"
        visible: r.row > 0
        x: 15; y: 0; width: r.width - 30; height: 1
        color: Look.dark_mode ? "#919191" : "#6e6e6e"
    }
    TouchArea {
        objectName: "MenuRowArea"
        x: 0; y: 0; width: r.width; height: 91
        onClicked: r.chosen()
    }
}
