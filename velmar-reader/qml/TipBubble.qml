// TipBubble: one usage tip in a bordered box with a pointer on its top edge,
// in the more menu's place while the bars are up. A tap outside dismisses
// it; a tap on it is swallowed. The pointer points at `notice_x`; the box is
// centred under it where it fits and kept 10 pixels inside the window where
// it does not (the window's `notice_box_x`), so the pointer may sit off the
// box's centre.
import QtQuick
import Velmar.Ui
import Velmar.Reader

Item {
    id: tip

    required property WindowModel win

    readonly property color ink: Appearance.dark_mode ? "#FFFFFF" : "#000000"
    readonly property color paper: Appearance.dark_mode ? "#000000" : "#FFFFFF"

    x: 0
    y: 0
    width: tip.win.surface_width
    height: tip.win.surface_height

    TouchArea {
        objectName: "TipCatcher"
        x: 0
        y: 0
        width: tip.width
        height: tip.height
        onClicked: tip.win.raise.panel_dismissed()
    }

    Rectangle {
        id: bubble
        objectName: "TipBox"
        x: tip.win.notice_box_x
        y: 162
        width: 560
        height: 200
        color: tip.paper
        border.width: 3
        border.color: tip.ink

        TouchArea {
            x: 0
            y: 0
            width: 560
            height: 200
        }

        // A long tip is cut at the inner edge of the border; the box never grows.
        Item {
            x: 3
            y: 3
            width: 554
            height: 194
            clip: true

            Text {
                objectName: "TipText"
                x: 37
                y: 37
                width: 480
                text: tip.win.notice_text
                textFormat: Text.PlainText
                font: Fonts.font("Noto Sans", 34)
                color: tip.ink
                wrapMode: Text.WordWrap
            }
        }
    }

    // The pointer: its paper fill opens the box's top border beneath it.
    PathGlyph {
        objectName: "TipPointerFill"
        x: tip.win.notice_x - 12
        y: 157
        width: 24
        height: 8
        view_width: 24
        view_height: 8
        fit: PathGlyph.Whole
        stroke_width: 0
        fill_color: tip.paper
        path: "M 0,8 L 12,0.5 L 24,8 Z"
    }
    PathGlyph {
        objectName: "TipPointer"
        x: tip.win.notice_x - 12
        y: 157
        width: 24
        height: 8
        view_width: 24
        view_height: 8
        fit: PathGlyph.Whole
        stroke_width: 3
        stroke_color: tip.ink
        path: "M 1.5,8 L 12,1 L 22.5,8"
    }
}
