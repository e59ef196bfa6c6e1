// ChessWindow: the chess app's one window. It keeps no game and lays
// nothing out: ChessScreen draws everything from the model's rows (`win`)
// under their own names, and its taps go back through the model's
// callbacks. Ink and paper follow the app's `dark_mode` row.
import QtQuick
import Velmar.Ui
import Velmar.Chess

ChessScreen {
    id: root
    objectName: "ChessWindow"

    required property ChessWindowModel win
    Binding { target: Look; property: "dark_mode"; value: root.win.dark_mode }

    back_label: root.win.back_label
    has_frontlight: root.win.has_frontlight
    frontlight_found: root.win.frontlight_found
    frontlight_brightness: root.win.frontlight_brightness
    frontlight_warmth: root.win.frontlight_warmth
    light_panel_open: root.win.light_panel_open
    surface_width: root.win.surface_width
    surface_height: root.win.surface_height
    board_x: root.win.board_x
    board_y: root.win.board_y
    board_size: root.win.board_size
    controls_beside: root.win.controls_beside
    status_x: root.win.status_x
    status_y: root.win.status_y
    status_width: root.win.status_width
    status_height: root.win.status_height
    moves_x: root.win.moves_x
    moves_y: root.win.moves_y
    moves_width: root.win.moves_width
    moves_height: root.win.moves_height
    status_text: root.win.status_text
    moves_text: root.win.moves_text
    squares: root.win.squares
    controls: root.win.controls

    onSquare_tapped: (index) => root.win.raise.square_tapped(index)
    onControl_tapped: (index) => root.win.raise.control_tapped(index)
    onFrontlight_changed: (brightness, warmth) => root.win.raise.frontlight_changed(brightness, warmth)
    onLight_panel_opened: root.win.raise.light_panel_opened()
    onLight_panel_closed: root.win.raise.light_panel_closed()
    onBack_pressed: root.win.raise.back_pressed()
}
