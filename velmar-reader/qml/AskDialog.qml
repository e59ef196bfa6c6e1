// AskDialog: one yes-or-no question (delete a mark, follow a synced
// position), answered through `ask_answered`.
//
// The dialog covers the whole window: a tap outside the card answers false,
// as do the close button and the left button; the right button answers
// true. A tap on the card away from its buttons does nothing. A delete
// question points at the selection with a stem and notch; the sync question
// stands alone. The dialog never closes itself: the reader empties
// `ask_kind`.
import QtQuick
import Velmar.Ui
import Velmar.Reader

Item {
    id: ask

    required property WindowModel win

    readonly property color ink: Appearance.dark_mode ? "#FFFFFF" : "#000000"
    readonly property color paper: Appearance.dark_mode ? "#000000" : "#FFFFFF"
    readonly property real stem_top: ask.win.ask_above ? ask.win.ask_stem_y : ask.win.ask_y - 34
    readonly property real notch_y: ask.win.ask_above ? ask.win.ask_stem_y + 31 : ask.win.ask_y - 43

    x: 0
    y: 0
    width: ask.win.surface_width
    height: ask.win.surface_height

    TouchArea {
        objectName: "AskOutside"
        x: 0
        y: 0
        width: ask.width
        height: ask.height
        onClicked: ask.win.raise.ask_answered(false)
    }
    Loader {
        active: ask.win.ask_stem_shown
        sourceComponent: Rectangle {
            objectName: "AskStem"
            x: ask.win.ask_stem_x
            y: ask.stem_top
            width: 358
            height: 34
            color: ask.paper

            Rectangle { x: 0; y: 0; width: 3; height: 34; color: ask.ink }
            Rectangle { x: 355; y: 0; width: 3; height: 34; color: ask.ink }
            // The bar on the side away from the card.
            Rectangle { x: 0; y: ask.win.ask_above ? 31 : 0; width: 358; height: 3; color: ask.ink }
        }
    }
    Loader {
        active: ask.win.ask_stem_shown
        sourceComponent: PathGlyph {
            objectName: "AskNotchFill"
            x: ask.win.ask_stem_x + 168
            y: ask.notch_y
            width: 22
            height: 12
            view_width: 22
            view_height: 12
            fit: PathGlyph.Whole
            stroke_width: 0
            fill_color: ask.paper
            path: ask.win.ask_above ? "M 0 0 L 11 12 L 22 0 Z" : "M 0 12 L 11 0 L 22 12 Z"
        }
    }
    Loader {
        active: ask.win.ask_stem_shown
        sourceComponent: PathGlyph {
            objectName: "AskNotchOutline"
            x: ask.win.ask_stem_x + 168
            y: ask.notch_y
            width: 22
            height: 12
            view_width: 22
            view_height: 12
            fit: PathGlyph.Whole
            stroke_width: 3
            stroke_color: ask.ink
            path: ask.win.ask_above ? "M 1.5 0 L 11 11 L 20.5 0" : "M 1.5 12 L 11 1 L 20.5 12"
        }
    }
    Rectangle {
        id: card
        objectName: "AskCard"
        x: ask.win.ask_x
        y: ask.win.ask_y
        width: ask.win.ask_width
        height: ask.win.ask_height
        color: ask.paper
        border.width: 3
        border.color: ask.ink

        // A tap on the card, its border included, away from its buttons does
        // nothing and never reaches the outside area.
        TouchArea {
            objectName: "AskCardArea"
            x: 0
            y: 0
            width: card.width
            height: card.height
        }
        // The card clips its children to the inside of its border.
        Item {
            x: 3
            y: 3
            width: Math.max(card.width - 6, 0)
            height: Math.max(card.height - 6, 0)
            clip: true

            Item {
                x: -3
                y: -3
                width: card.width
                height: card.height

                Text {
                    objectName: "AskTitle"
                    x: 58
                    y: 69.7
                    width: card.width - 116
                    text: ask.win.ask_title
                    textFormat: Text.PlainText
                    font: Fonts.font("Noto Sans", 60)
                    color: ask.ink
                    horizontalAlignment: Text.AlignLeft
                    wrapMode: Text.NoWrap
                    elide: Text.ElideRight
                }
                Text {
                    objectName: "AskMessage"
                    x: 58
                    y: 174
                    width: card.width - 146
                    height: 100
                    clip: true
                    text: ask.win.ask_body
                    textFormat: Text.PlainText
                    font: Fonts.font("Noto Sans", 34)
                    color: ask.ink
                    horizontalAlignment: Text.AlignLeft
                    verticalAlignment: Text.AlignTop
                    // A word longer than the line (a peer's name can be one)
                    // breaks where it must rather than running off the card.
                    wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                }
                Item {
                    objectName: "AskClose"
                    x: card.width - 94
                    y: -7
                    width: 100
                    height: 100

                    PathGlyph {
                        x: 35
                        y: 35
                        width: 30
                        height: 30
                        view_width: 30
                        view_height: 30
                        fit: PathGlyph.Whole
                        stroke_width: 2
                        stroke_color: ask.ink
                        path: "M 1 1 L 29 29 M 29 1 L 1 29"
                    }
                    TouchArea {
                        objectName: "AskCloseArea"
                        x: 0
                        y: 0
                        width: 100
                        height: 100
                        onClicked: ask.win.raise.ask_answered(false)
                    }
                }
            }
        }
    }
    // The buttons belong to the frame, so the card does not clip them.
    Repeater {
        model: [false, true]
        delegate: Rectangle {
            id: button
            required property bool modelData
            objectName: modelData ? "AskYes" : "AskNo"
            x: modelData ? ask.win.ask_confirm_x : ask.win.ask_cancel_x
            y: ask.win.ask_buttons_y
            width: 211
            height: 80
            color: "#d9d9d9"

            Text {
                id: label
                x: 0
                y: (80 - label.height) / 2
                width: 211
                text: button.modelData ? ask.win.ask_confirm_text : ask.win.ask_cancel_text
                textFormat: Text.PlainText
                font: Fonts.font("Noto Sans", 36)
                color: ask.ink
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.NoWrap
                elide: Text.ElideRight
            }
            TouchArea {
                x: 0
                y: 0
                width: 211
                height: 80
                onClicked: ask.win.raise.ask_answered(button.modelData)
            }
        }
    }
}
