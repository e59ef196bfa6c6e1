// ChessScreen: all that the chess window shows, over the window's public
// properties under their own names, so the window itself only passes them
// through. Data flows one way: the app writes these properties; taps come
// out as the window's callbacks, a committed light level with its values.
//
// In drawing order: the header band ("Chess", the back control, "Light"
// while the device has a front light), the moves line, a 2-pixel frame
// just outside the board, the 64 squares placing themselves from their
// rows, the status line, the controls layer, and the light sheet while it
// is open on a device with a front light. Nothing here lays anything out:
// every rectangle is the app's layout or a fixed number.
import QtQuick
import Velmar.Ui

Rectangle {
    id: screen

    property string back_label: "My Apps"
    property bool has_frontlight: true
    property bool frontlight_found: false
    property real frontlight_brightness: 0
    property real frontlight_warmth: 0
    property bool light_panel_open: false
    property real surface_width: Look.window_width
    property real surface_height: 1680
    property real board_x: 0
    property real board_y: 0
    property real board_size: 0
    property bool controls_beside: false
    property real status_x: 0
    property real status_y: 0
    property real status_width: 0
    property real status_height: 0
    property real moves_x: 0
    property real moves_y: 0
    property real moves_width: 0
    property real moves_height: 0
    property string status_text: ""
    property string moves_text: ""
    // The 64 squares, a1 first (rows of x, y, w, h, tx, ty, tw, th, glyph,
    // dark, last_move, selected, target), and the controls (key records).
    property var squares: []
    property var controls: []

    signal square_tapped(int index)
    signal control_tapped(int index)
    signal frontlight_changed(real brightness, real warmth)
    signal light_panel_opened()
    signal light_panel_closed()
    signal back_pressed()

    width: screen.surface_width
    height: screen.surface_height
    color: Look.paper

    HeaderBar {
        objectName: "ChessHeader"
        x: 0
        y: 0
        width: screen.surface_width
        back_label: screen.back_label
        title: "Chess"
        status: screen.has_frontlight ? "Light" : ""
        glyph_fit: PathGlyph.Inset
        onBack_pressed: screen.back_pressed()
        onStatus_pressed: screen.light_panel_opened()
    }

    Text {
        objectName: "MovesLine"
        x: screen.moves_x
        y: screen.moves_y
        width: screen.moves_width
        height: screen.moves_height
        text: screen.moves_text
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 27)
        color: Look.ink
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        maximumLineCount: 1
    }

    Rectangle {
        objectName: "BoardFrame"
        x: screen.board_x - 2
        y: screen.board_y - 2
        width: screen.board_size + 4
        height: screen.board_size + 4
        color: "transparent"
        border.width: 2
        border.color: Look.ink
    }

    Repeater {
        model: screen.squares
        delegate: BoardSquare {
            id: square
            required property var model
            required property int index
            row: square.model.modelData !== undefined ? square.model.modelData : square.model
            row_index: square.index
            controls_beside: screen.controls_beside
            onTapped: (i) => screen.square_tapped(Math.max(i, 0))
        }
    }

    Text {
        objectName: "StatusLine"
        x: screen.status_x
        y: screen.status_y
        width: screen.status_width
        height: screen.status_height
        text: screen.status_text
        textFormat: Text.PlainText
        font: Fonts.font("Noto Serif", 40)
        color: Look.ink
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        maximumLineCount: 1
    }

    KeyCaps {
        objectName: "ChessControls"
        controls: screen.controls
        onTapped: (i) => screen.control_tapped(Math.max(i, 0))
    }

    Loader {
        active: screen.light_panel_open && screen.has_frontlight
        sourceComponent: LightPopup {
            objectName: "LightPopover"
            width: screen.surface_width
            height: screen.surface_height
            caret_x: screen.surface_width - 114
            card_y: 120
            has_warmth: screen.frontlight_found
            natural_light_shown: false
            brightness: screen.frontlight_brightness
            warmth: screen.frontlight_warmth
            onClosed: screen.light_panel_closed()
            onChanged: screen.frontlight_changed(brightness, warmth)
        }
    }
}
