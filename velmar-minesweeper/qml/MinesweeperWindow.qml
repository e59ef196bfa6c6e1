// MinesweeperWindow: the minesweeper's one window. It keeps no game: the
// app writes the board's rows, the texts, the level, the flag mode and the
// two overlays' flags, and hears the buttons through the callbacks. W and
// H are screen_width and screen_height:
//
//   header     the shared HeaderBar (GamePage): back label, "Light" while
//              light_available, title "Minesweeper", the hairline
//   controls   (64, 246, W - 128, 96): "Small", "Medium", "Large" (border
//              6 on the current level, else 2), "New game", "Flag: on/off"
//   status     mines left (64, 344, 300, 48) left, message (364, 344,
//              W - 728, 48) centred in "Noto Serif", clock (W - 364, 344,
//              300, 48) right; 32 px
//   board      one BoardCell per row of `cells` (no touch areas)
//   hint       (64, H - 64, W - 128, 52) in "Noto Sans" 27
//   dialog     NewGameDialog while confirm_open
//   light      the apps' light popup while light_available and light_open:
//              card from y 120, pointer at W - 114, no AUTO row
import QtQuick
import Velmar.Ui
import Velmar.Minesweeper

Rectangle {
    id: root
    objectName: "MinesweeperWindow"

    required property MinesweeperWindowModel win
    Binding { target: Look; property: "dark_mode"; value: root.win.dark_mode }

    readonly property real w: root.win.screen_width
    readonly property real h: root.win.screen_height
    width: w
    height: h
    color: Look.paper

    HeaderBar {
        objectName: "GamePage"
        x: 0; y: 0; width: root.w
        back_label: root.win.back_label
        title: "Minesweeper"
        action_text: root.win.light_available ? "Light" : ""
        onBack_pressed: root.win.raise.back_clicked()
        onAction_pressed: root.win.raise.light_clicked()
    }

    ButtonRow {
        objectName: "ControlRow"
        x: 64; y: 246; width: root.w - 128; height: 96
        spacing: 16
        TextButton {
            label: "Small"
            border_width: root.win.level === 0 ? 6 : 2
            onClicked: root.win.raise.level_chosen(0)
        }
        TextButton {
            label: "Medium"
            border_width: root.win.level === 1 ? 6 : 2
            onClicked: root.win.raise.level_chosen(1)
        }
        TextButton {
            label: "Large"
            border_width: root.win.level === 2 ? 6 : 2
            onClicked: root.win.raise.level_chosen(2)
        }
        TextButton {
            label: "New game"
            onClicked: root.win.raise.new_game_clicked()
        }
        TextButton {
            label: root.win.flag_mode ? "Flag: on" : "Flag: off"
            onClicked: root.win.raise.flag_clicked()
        }
    }

    Text {
        objectName: "MinesText"
        x: 64; y: 344; width: 300; height: 48
        text: root.win.mines_text
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 32)
        color: Look.ink
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    Text {
        objectName: "MessageText"
        x: 364; y: 344; width: root.w - 728; height: 48
        text: root.win.message
        textFormat: Text.PlainText
        font: Fonts.font("Noto Serif", 32)
        color: Look.ink
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    Text {
        objectName: "ClockText"
        x: root.w - 364; y: 344; width: 300; height: 48
        text: root.win.timer_text
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 32)
        color: Look.ink
        horizontalAlignment: Text.AlignRight
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        maximumLineCount: 1
    }

    Repeater {
        objectName: "Board"
        model: root.win.cells
        delegate: BoardCell {}
    }

    Text {
        objectName: "Instruction"
        x: 64; y: root.h - 64; width: root.w - 128; height: 52
        text: "Tap to reveal. Hold to flag. Tap a satisfied number to clear its neighbours."
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 27)
        color: Look.ink
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        maximumLineCount: 1
    }

    Loader {
        objectName: "DialogOverlay"
        active: root.win.confirm_open
        x: 0; y: 0
        sourceComponent: NewGameDialog {
            width: root.w; height: root.h
            onKeep_playing: root.win.raise.keep_playing_clicked()
            onNew_game: root.win.raise.confirm_new_game()
        }
    }

    Loader {
        objectName: "LightOverlay"
        active: root.win.light_available && root.win.light_open
        x: 0; y: 0
        sourceComponent: LightPopup {
            id: popup
            objectName: "MinesweeperLight"
            width: root.w; height: root.h
            anchor_x: root.w - 114
            card_y: 120
            show_auto: false
            has_warmth: root.win.warmth_available
            // The panel sets its own levels on a release, so the window's
            // are kept on it by Binding elements; the report carries them.
            Binding { target: popup; property: "brightness"; value: root.win.brightness }
            Binding { target: popup; property: "warmth"; value: root.win.warmth }
            onDismissed: root.win.raise.light_dismissed()
            onChanged: root.win.raise.light_changed(popup.brightness, popup.warmth)
        }
    }
}
