// NoteRow: one note of the list page, 242.5 high at base + 242.5 x row.
// Every item sits at the absolute pixel row rnd(y + k), so the steps
// between row tops alternate between 242 and 243. The left part opens the
// note; the band at the three dots (W - 271, 150 wide) opens the row's
// menu; the last 121 px answer nothing.
import QtQuick
import Velmar.Ui

Item {
    id: r
    property int row: 0
    property real base: 344.5
    property real indent: 80
    property string title_text: ""
    property string second_line: ""
    property string upper_right: ""
    property string lower_right: ""
    signal open()
    signal menu()

    readonly property real row_top: r.base + 242.5 * r.row
    readonly property real row_y: r.rnd(r.row_top)
    readonly property real column: r.width - 121 - r.indent - 360
    function rnd(v) { return v < 0 ? -Math.round(-v) : Math.round(v) }
    function at(k) { return r.rnd(r.row_top + k) - r.row_y }
    function capped(w) { return isNaN(w) ? 340 : Math.min(w, 340) }

    x: 0
    y: r.row_y
    height: 242.5

    Rectangle { anchors.fill: parent; color: Look.paper }
    Rectangle {
        objectName: "RowRule"
        x: 67; y: 0; width: r.width - 188; height: 1
        color: Look.muted
    }
    Text {
        objectName: "RowTitle"
        x: r.indent; y: r.at(77.5); width: r.column; height: 56
        text: r.title_text
        textFormat: Text.PlainText
        font: Fonts.font("Noto Serif", 41)
        color: Look.ink
        elide: Text.ElideRight
        maximumLineCount: 1
        verticalAlignment: Text.AlignVCenter
    }
    Text {
        objectName: "RowDetail"
        x: r.indent; y: r.at(134.5); width: r.column; height: 44
        text: r.second_line
        textFormat: Text.PlainText
        font: Fonts.font("Noto Serif", 28)
        color: Look.ink
        elide: Text.ElideRight
        maximumLineCount: 1
        verticalAlignment: Text.AlignVCenter
    }
    TextMetrics { id: m3; font: Fonts.font("Noto Serif", 32); text: r.upper_right }
    TextMetrics { id: m4; font: Fonts.font("Noto Sans", 29); text: r.lower_right }
    Text {
        readonly property real w3: r.upper_right === "" ? 0 : r.capped(m3.advanceWidth)
        x: r.width - 141 - w3; y: r.at(38.5); width: w3; height: 48
        text: r.upper_right
        textFormat: Text.PlainText
        font: Fonts.font("Noto Serif", 32)
        color: Look.ink
        horizontalAlignment: Text.AlignRight
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    Text {
        objectName: "RowWhen"
        readonly property real w4: r.lower_right === "" ? 0 : r.capped(m4.advanceWidth)
        x: r.width - 141 - w4; y: r.at(83.5); width: w4; height: 40
        text: r.lower_right
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 29)
        color: Look.ink
        horizontalAlignment: Text.AlignRight
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    ThreeDotsGlyph { objectName: "RowDots"; x: r.width - 173; y: r.at(152.5) }
    MouseArea {
        objectName: "RowOpen"
        x: 0; y: 0; width: r.width - 271; height: 242.5
        onClicked: r.open()
    }
    MouseArea {
        objectName: "RowMenu"
        x: r.width - 271; y: 0; width: 150; height: 242.5
        onClicked: r.menu()
    }
}
