// TilesWindow: the 2048's one page. A thin view: the app works out every box,
// text and row and pushes them in (`win`); the window draws them and reports
// taps. In drawing order: paper, the header band ("2048", the back control,
// "Light" where there is a front light), the score and best texts, the
// board's 3-pixel frame just outside the tiles, the sixteen tiles, the
// status line, the page's cap ("New game", flat), and the light sheet while
// it is open. Swipes on the board never reach it: the app takes them from the
// raw touches.
import QtQuick
import Velmar.Ui
import Velmar.Tiles

Rectangle {
    id: root
    objectName: "TilesWindow"

    required property TilesWindowModel win

    width: root.win.surface_width
    height: root.win.surface_height
    color: Look.paper
    // The shared chrome draws by Look.
    Binding { target: Look; property: "dark_mode"; value: root.win.dark_mode }

    HeaderBar {
        objectName: "AppHeader"
        x: 0; y: 0; width: root.width
        title: "2048"
        back_label: root.win.back_label
        right_label: root.win.has_frontlight ? "Light" : ""
        onBack_tapped: root.win.raise.back_pressed()
        onRight_tapped: root.win.raise.light_pressed()
    }

    Text {
        objectName: "ScoreText"
        x: root.win.score_x; y: root.win.score_y; width: root.win.score_width; height: root.win.score_height
        text: root.win.score_text
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 40)
        color: Look.ink
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    Text {
        objectName: "BestText"
        x: root.win.best_x; y: root.win.best_y; width: root.win.best_width; height: root.win.best_height
        text: root.win.best_text
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 40)
        color: Look.ink
        horizontalAlignment: Text.AlignRight
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    Frame {
        objectName: "BoardFrame"
        x: root.win.board_x - 3; y: root.win.board_y - 3
        width: root.win.board_size + 6; height: root.win.board_size + 6
        color: "transparent"
        frame_width: 3
        frame_color: Look.ink
        visible: root.win.board_size > 0
    }
    Repeater {
        model: root.win.tiles
        delegate: TileView {}
    }
    Text {
        objectName: "StatusText"
        x: root.win.status_x; y: root.win.status_y; width: root.win.status_width; height: root.win.status_height
        text: root.win.status_text
        textFormat: Text.PlainText
        font: Fonts.font("Noto Serif", 40)
        color: Look.ink
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    Repeater {
        objectName: "KeyCaps"
        model: root.win.caps
        // KeyButton's own members carry the rows' names, so the row is read
        // through the repeater's `model` and `index`.
        delegate: KeyButton {
            kind: model.kind
            label: model.label
            cap_x: model.cap_x; cap_y: model.cap_y; cap_width: model.cap_width; cap_height: model.cap_height
            hit_x: model.hit_x; hit_y: model.hit_y; hit_width: model.hit_width; hit_height: model.hit_height
            on: model.on
            locked: model.locked
            pressed: model.pressed
            framed: false
            onTapped: root.win.raise.cap_pressed(index)
        }
    }
    Loader {
        objectName: "LightSheetSlot"
        active: root.win.light_open && root.win.has_frontlight
        x: 0; y: 0
        sourceComponent: LightPopup {
            id: sheet
            objectName: "LightSheet"
            width: root.win.surface_width; height: root.win.surface_height
            anchor_x: root.win.surface_width - 114
            card_y: 120
            has_warmth: root.win.light_has_warmth
            // The panel stores a chosen level on its own, which would cut a
            // plain binding: Binding elements keep the window's levels on it.
            Binding { target: sheet; property: "brightness"; value: root.win.light_brightness }
            Binding { target: sheet; property: "warmth"; value: root.win.light_warmth }
            onDismissed: root.win.raise.light_dismissed()
            onChanged: root.win.raise.light_changed(sheet.brightness, sheet.warmth)
        }
    }
}
