// SolitaireWindow: the header with the back control and "Light", the row of
// Draw / Undo / New game, the status line, the top row of cards, the
// clipped tableau with its scroll indicator, the moves and wins line, and
// over them the new-game dialog and the light popover. Every position,
// text and flag comes from the app; the cards take no touches (the app
// hit-tests the table).
import QtQuick
import Velmar.Ui
import Velmar.Solitaire

Rectangle {
    id: root
    objectName: "SolitaireWindow"

    required property SolitaireWindowModel win
    Binding { target: Look; property: "dark_mode"; value: root.win.dark_mode }

    readonly property real w: root.win.window_width
    readonly property real h: root.win.window_height
    width: w
    height: h
    color: Look.paper

    // The suits at the two sizes the tiles draw them, off the window.
    Text {
        objectName: "SuitSampleSmall"
        x: -1000; y: (root.h - 80) / 2; width: 900; height: 80
        text: "♠ ♡ ♢ ♣"
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans Symbols 2", 36)
        elide: Text.ElideRight
    }
    Text {
        objectName: "SuitSampleLarge"
        x: -1000; y: (root.h - 90) / 2; width: 900; height: 90
        text: "♠ ♡ ♢ ♣"
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans Symbols 2", 64)
        elide: Text.ElideRight
    }

    HeaderBar {
        objectName: "Header"
        x: 0; y: 0; width: root.w
        title: "Solitaire"
        back_label: root.win.back_label
        action_text: root.win.has_frontlight ? "Light" : ""
        onBack_pressed: root.win.raise.back_pressed()
        onAction_pressed: root.win.raise.light_pressed()
    }

    Item {
        id: buttons
        objectName: "ButtonRow"
        x: 64; y: 246; width: root.w - 128; height: 96
        // The three grow alike from their labels' widths, 24 apart.
        readonly property real extra: Math.max(0, (width - 48 - draw.implicitWidth - undo.implicitWidth
                                                   - fresh.implicitWidth) / 3)
        TextButton {
            id: draw
            objectName: "DrawButton"
            x: 0; width: implicitWidth + buttons.extra
            label: root.win.draw_count === 1 ? "Draw one" : "Draw three"
            onClicked: root.win.raise.draw_pressed()
        }
        Item {
            objectName: "UndoWrapper"
            x: draw.width + 24; width: undo.implicitWidth + buttons.extra; height: 96
            opacity: root.win.can_undo ? 1.0 : 0.4
            TextButton {
                id: undo
                objectName: "UndoButton"
                x: 0; y: 0; width: parent.width
                label: "Undo"
                onClicked: if (root.win.can_undo) root.win.raise.undo_pressed()
            }
        }
        TextButton {
            id: fresh
            objectName: "NewGameButton"
            x: draw.width + undo.parent.width + 48; width: implicitWidth + buttons.extra
            label: "New game"
            onClicked: root.win.raise.new_game_pressed()
        }
    }

    Text {
        objectName: "Status"
        x: 64; y: 350; width: root.w - 128; height: 48
        text: root.win.status_text
        textFormat: Text.PlainText
        font: Fonts.font("Noto Serif", 30)
        color: Look.ink
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    Repeater {
        model: root.win.top_cards
        delegate: CardTile {
            required property var model
            card: model
        }
    }

    Item {
        objectName: "TableArea"
        x: 0; y: root.win.table_top; width: root.w; height: root.win.table_height
        Item {
            objectName: "TableClip"
            x: 0; y: 0; width: root.w; height: root.win.table_height
            clip: true
            Repeater {
                model: root.win.table_cards
                delegate: CardTile {
                    required property var model
                    card: model
                }
            }
        }
    }

    Loader {
        active: root.win.scroll_thumb_length > 0
        sourceComponent: Rectangle {
            objectName: "ScrollTrack"
            x: root.w - 32; y: root.win.table_top; width: 4; height: root.win.table_height
            color: Theme.track
            Rectangle {
                objectName: "ScrollThumb"
                x: -3; y: root.win.scroll_thumb_offset; width: 10; height: root.win.scroll_thumb_length
                color: Look.ink
            }
        }
    }

    Text {
        objectName: "Footer"
        x: 64; y: root.h - 74; width: root.w - 128; height: 54
        text: root.win.counts_text
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 27)
        color: Look.ink
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    Loader {
        active: root.win.confirm_open
        sourceComponent: NewGameDialog {
            objectName: "NewGameDialog"
            x: 0; y: 0; width: root.w; height: root.h
            prompt: root.win.confirm_text
            onCancelled: root.win.raise.new_game_cancelled()
            onConfirmed: root.win.raise.new_game_confirmed()
        }
    }

    Loader {
        active: root.win.has_frontlight && root.win.light_open
        sourceComponent: LightPopup {
            id: popover
            objectName: "LightPopover"
            x: 0; y: 0; width: root.w; height: root.h
            anchor_x: root.w - 114
            card_y: 120
            show_auto: false
            has_warmth: root.win.has_warmth
            Binding on brightness { value: root.win.brightness }
            Binding on warmth { value: root.win.warmth }
            onDismissed: root.win.raise.light_closed()
            onChanged: root.win.raise.light_changed(popover.brightness, popover.warmth)
        }
    }
}
