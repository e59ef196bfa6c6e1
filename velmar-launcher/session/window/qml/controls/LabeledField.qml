// LabeledField: a row with a check box at its left and a label after it,
// 1136 wide, 104 high (80 while `compact`): the box (34 square, 2-wide ink
// frame) centred on the row at x 14, ticked while `checked`; the label
// from x 84 ("Noto Sans" 42, one line, cut with an ellipsis); a rule on the
// last line while `divider`. A tap anywhere flips `checked` and then
// raises `toggled`, so the tick shows at once and a handler reads the new
// state; an owner that binds `checked` shows its own value again after.
// Loaded parts reach the page by id across their component's edge, a
// lookup qmllint does not follow.
// qmllint disable unqualified
import QtQuick
import Velmar.Ui
import Velmar.Session

Item {
    id: row

    property string label: ""
    property bool checked: false
    property bool compact: false
    property bool divider: true

    signal toggled()

    readonly property real row_height: row.compact ? 80 : 104

    width: 1136
    height: row.row_height

    Frame {
        objectName: "LabeledBox"
        x: 14; y: row.compact ? 23 : 35; width: 34; height: 34
        color: Style.ground
        frame_width: 2
        frame_color: Style.ink

        Loader {
            active: row.checked
            sourceComponent: PathGlyph {
                objectName: "LabeledTick"
                x: 0; y: 0; width: 34; height: 34
                view_width: 42
                view_height: 42
                fit: PathGlyph.Whole
                path: "M 9 22 L 18 31 L 33 11"
                stroke_color: Style.ink
                stroke_width: 4
            }
        }
    }
    Text {
        objectName: "LabeledLabel"
        x: 84; y: 0; width: 1028; height: row.row_height
        text: row.label
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 42)
        color: Style.ink
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    Loader {
        active: row.divider
        sourceComponent: Frame {
            objectName: "LabeledDivider"
            x: 0; y: row.row_height - 1; width: 1136; height: 1
            color: Style.rule
        }
    }
    TouchArea {
        objectName: "LabeledTouch"
        x: 0; y: 0; width: 1136; height: row.row_height
        onClicked: {
            row.checked = !row.checked;
            row.toggled();
        }
    }
}
