// BlocksWindow: the falling-blocks screen. It keeps no game and lays
// nothing out: the app writes the surface size, every rectangle of the play
// area, the cell and control lists and the four texts, and hears taps
// through six callbacks. The header band and the light card are placed
// from the window's width:
//
//   header     HeaderBar, title "Blocks", the end note "Light" only while
//              has_frontlight: back() and light_opened()
//   frame      (field_x - 3, field_y - 3, field_w + 6, field_h + 6), 3 px ink
//   squares    one per row of `cells` (ink with a 2 px paper border when
//              filled, else plain paper), `hold_cells` and `next_cells`
//              (always filled); a tap on the field: field_tapped()
//   captions   "Hold" and "Next" in "Noto Sans" 40, their boxes 2 px ink
//   texts      score, lines, level (two lines) in "Noto Sans" 40; the
//              status sentence in "Noto Serif" 40, top-aligned, wrapped
//   controls   one ControlButton per row of `caps`: cap_pressed(index)
//   light      the apps' light popup over everything, only while light_open
//              and has_frontlight: its pointer at W - 114 under "Light",
//              its card from y 120, no AUTO row; light_closed() on a tap
//              outside, light_changed(brightness, warmth) once a level is
//              chosen (a drag alone says nothing)
import QtQuick
import Velmar.Ui
import Velmar.Blocks

Rectangle {
    id: root
    objectName: "BlocksWindow"

    required property BlocksWindowModel win
    Binding { target: Look; property: "dark_mode"; value: root.win.dark_mode }

    readonly property real w: root.win.view_w
    readonly property real h: root.win.view_h
    width: w
    height: h
    color: Look.paper

    HeaderBar {
        objectName: "BlocksHeader"
        x: 0; y: 0; width: root.w
        title: "Blocks"
        back_text: root.win.back_label
        action_text: root.win.has_frontlight ? "Light" : ""
        onBack_pressed: root.win.raise.back()
        onAction_pressed: root.win.raise.light_opened()
    }
    Frame {
        objectName: "FieldFrame"
        x: root.win.field_x - 3; y: root.win.field_y - 3
        width: root.win.field_w + 6; height: root.win.field_h + 6
        color: "transparent"
        frame_width: 3
        frame_color: Look.ink
    }
    Repeater {
        objectName: "CellRepeaterA"
        model: root.win.cells
        delegate: Frame {
            required x
            required y
            required width
            required height
            required property bool filled
            color: filled ? Look.ink : Look.paper
            frame_width: filled ? 2 : 0
            frame_color: Look.paper
        }
    }
    TouchArea {
        objectName: "FieldTouch"
        x: root.win.field_x; y: root.win.field_y; width: root.win.field_w; height: root.win.field_h
        onClicked: root.win.raise.field_tapped()
    }
    Text {
        objectName: "HoldCaption"
        x: root.win.hold_label_x; y: root.win.hold_label_y
        width: root.win.hold_label_w; height: root.win.hold_label_h
        text: "Hold"
        font: Fonts.font("Noto Sans", 40)
        color: Look.ink
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    Frame {
        objectName: "HoldBox"
        x: root.win.hold_slot_x; y: root.win.hold_slot_y; width: root.win.hold_slot_w; height: root.win.hold_slot_h
        color: "transparent"
        frame_width: 2
        frame_color: Look.ink
    }
    Repeater {
        objectName: "CellRepeaterB"
        model: root.win.hold_cells
        delegate: PreviewSquare {}
    }
    Text {
        objectName: "NextCaption"
        x: root.win.next_label_x; y: root.win.next_label_y
        width: root.win.next_label_w; height: root.win.next_label_h
        text: "Next"
        font: Fonts.font("Noto Sans", 40)
        color: Look.ink
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    Frame {
        objectName: "NextBox"
        x: root.win.next_slot_x; y: root.win.next_slot_y; width: root.win.next_slot_w; height: root.win.next_slot_h
        color: "transparent"
        frame_width: 2
        frame_color: Look.ink
    }
    Repeater {
        objectName: "CellRepeaterC"
        model: root.win.next_cells
        delegate: PreviewSquare {}
    }
    Text {
        objectName: "ScoreText"
        x: root.win.score_x; y: root.win.score_y; width: root.win.score_w; height: root.win.score_h
        text: root.win.score
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 40)
        color: Look.ink
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    Text {
        objectName: "LinesText"
        x: root.win.lines_x; y: root.win.lines_y; width: root.win.lines_w; height: root.win.lines_h
        text: root.win.lines
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 40)
        color: Look.ink
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    Text {
        objectName: "LevelText"
        x: root.win.level_x; y: root.win.level_y; width: root.win.level_w; height: root.win.level_h
        text: root.win.level
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 40)
        color: Look.ink
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.WordWrap
        elide: Text.ElideRight
    }
    Text {
        objectName: "StatusText"
        x: root.win.message_x; y: root.win.message_y; width: root.win.message_w; height: root.win.message_h
        text: root.win.message
        textFormat: Text.PlainText
        font: Fonts.font("Noto Serif", 40)
        color: Look.ink
        verticalAlignment: Text.AlignTop
        wrapMode: Text.WordWrap
        elide: Text.ElideRight
    }
    Repeater {
        objectName: "Controls"
        model: root.win.caps
        delegate: ControlButton {
            onTapped: (index) => root.win.raise.cap_pressed(index)
        }
    }
    Loader {
        objectName: "LightOverlay"
        active: root.win.light_open && root.win.has_frontlight
        x: 0; y: 0
        sourceComponent: LightPopup {
            id: popup
            objectName: "BlocksLight"
            width: root.w; height: root.h
            anchor_x: root.w - 114
            card_y: 120
            show_auto: false
            has_warmth: root.win.with_warmth
            // The panel sets its own levels on a release, so the window's
            // are kept on it by Binding elements (which that write does not
            // break) and raised with the chosen values.
            Binding { target: popup; property: "brightness"; value: root.win.brightness }
            Binding { target: popup; property: "warmth"; value: root.win.warmth }
            onDismissed: root.win.raise.light_closed()
            onChanged: root.win.raise.light_changed(popup.brightness, popup.warmth)
        }
    }
}
