// FileListRow: one 136-pixel row of the listing: the entry's glyph, its
// name, its detail text ending at x 1052, and two tap zones: the row itself
// opens it, the rightmost 196 pixels (the three dots) open its menu.
import QtQuick
import Velmar.Ui

Rectangle {
    id: row

    required property string detail
    required property string name
    required property bool can_open
    required property bool is_folder
    signal opened()
    signal menu_pressed()

    width: Look.window_width
    height: 136
    color: Look.paper

    Item {
        objectName: "RowGlyph"
        x: 64; y: 40; width: 56; height: 56
        IcFolder { visible: row.is_folder; size: 56 }
        IcBook { visible: !row.is_folder && row.can_open; size: 56 }
        IcFile { visible: !row.is_folder && !row.can_open; size: 56 }
    }
    Text {
        objectName: "RowName"
        x: 148; y: 42; width: 540; height: 52
        text: row.name
        textFormat: Text.PlainText
        font: Fonts.font("Noto Serif", 42)
        color: Look.ink
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    Text {
        id: detail_text
        objectName: "RowDetail"
        readonly property real w: Math.min(implicitWidth, 460)
        x: 1052 - w; y: 42; width: w; height: 52
        text: row.detail
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 27)
        color: Look.muted
        horizontalAlignment: Text.AlignRight
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    TouchArea {
        objectName: "RowOpenArea"
        x: 0; y: 0; width: 1068; height: 136
        onClicked: row.opened()
    }
    Row {
        objectName: "RowDots"
        x: 1110; y: 65
        spacing: 4
        Repeater {
            model: 3
            Rectangle { width: 6; height: 6; radius: 3; color: Look.ink }
        }
    }
    TouchArea {
        objectName: "RowMenuArea"
        x: 1068; y: 0; width: 196; height: 136
        onClicked: row.menu_pressed()
    }
    Rectangle {
        objectName: "RowDivider"
        x: 64; y: 135; width: 1136; height: 1
        color: Look.rule
    }
}
