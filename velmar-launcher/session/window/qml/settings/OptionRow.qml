// OptionRow: the on/off row of the settings pages, laid out for 1136 x 104:
// its label at the left (Noto Sans 42, at most 982 wide and cut with an
// ellipsis, so it never runs under the box), a square check box at (1006,
// 16), 34 x 34 in the page's colour with a 2-wide ink border and, while
// `checked`, a check mark in it, then the word "On" (which never changes),
// and while `rule` a 1-pixel rule on the last line. A tap anywhere flips
// `checked` and then raises `toggled`, so a handler already reads the new
// state; pages tie `checked` both ways to the state the row stands for.
// A row that `follows` its owner flips nothing: a tap raises `asked` with
// the state the user wants, and `checked` (bound to the owner's state)
// shows the owner's answer.
// The conditional parts reach the row's members by id across their own
// component's edge, a lookup qmllint does not follow.
// qmllint disable unqualified
import QtQuick
import Velmar.Ui
import Velmar.Session

Item {
    id: row

    property string label: ""
    property bool checked: false
    property bool rule: false
    property bool follows: false

    signal toggled()
    signal asked(bool on)

    width: 1136
    height: 104

    Text {
        objectName: "OptionLabel"
        x: 0
        y: 8
        width: 982
        text: row.label
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 42)
        color: Style.ink
        horizontalAlignment: Text.AlignLeft
        verticalAlignment: Text.AlignTop
        wrapMode: Text.NoWrap
        elide: Text.ElideRight
    }
    Frame {
        objectName: "OptionBox"
        x: 1006
        y: 16
        width: 34
        height: 34
        radius: 0
        color: Style.ground
        frame_width: 2
        frame_color: Style.ink

        Loader {
            active: row.checked
            // The mark is drawn in a 42-unit square fitted to the whole box.
            sourceComponent: PathGlyph {
                objectName: "OptionMark"
                x: 0
                y: 0
                width: 34
                height: 34
                view_width: 42
                view_height: 42
                fit: PathGlyph.Whole
                path: "M 9 22 L 18 31 L 33 11"
                stroke_color: Style.ink
                // Butt ends, mitred corners (limit 4): the glyph's own.
                stroke_width: 4
            }
        }
    }
    Text {
        objectName: "OptionState"
        x: 1066
        y: 14
        width: 70
        text: "On"
        font: Fonts.font("Noto Sans", 36)
        color: Style.ink
        horizontalAlignment: Text.AlignLeft
        verticalAlignment: Text.AlignTop
        wrapMode: Text.NoWrap
        elide: Text.ElideRight
    }
    Loader {
        active: row.rule
        sourceComponent: Frame {
            objectName: "OptionRule"
            x: 0
            y: 103
            width: 1136
            height: 1
            color: Style.rule
        }
    }
    TouchArea {
        objectName: "OptionTouch"
        x: 0
        y: 0
        width: 1136
        height: 104
        onClicked: {
            if (row.follows) {
                row.asked(!row.checked);
                return;
            }
            row.checked = !row.checked;
            row.toggled();
        }
    }
}
