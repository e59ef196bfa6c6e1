// SudokuWindow: the sudoku screen. It keeps no game and lays nothing out:
// the app writes the surface size, the grid's corner and cell size, the
// status box, the cell and key lists and the status sentence, and hears
// taps through the six callbacks of its model (`win`). What the window adds is fixed geometry
// measured from those values:
//
//   header     HeaderBar across the top, title "Sudoku", the end note
//              "Light" only while has_frontlight: back() and open_light()
//   cells      one CellView per row of `cells`: cell_tapped(index)
//   frame      (grid_x - 4, grid_y - 4, 9c + 8, 9c + 8), 4-pixel ink border
//   box lines  5 ink pixels across the boundaries after the third and sixth
//              rows and columns, from 2 before each to 3 after, 9c long
//   status     `status` in "Noto Serif" 40 in the status box, one line,
//              left-aligned, vertically centred, cut at its end
//   keys       CapPanel as large as the window: cap_tapped(index)
//   light      the apps' light popup over everything, only while light_open
//              and has_frontlight: its pointer at W - 114 under "Light",
//              its card from y 120, no AUTO row; close_light() on a tap
//              outside, light_changed(brightness, warmth) once a level is
//              chosen (a drag alone says nothing)
//
// Colours are ink and paper of the shared `Look`, whose dark mode follows
// the app's `dark_mode` row (set once from the home preferences).
import QtQuick
import Velmar.Ui
import Velmar.Sudoku

Rectangle {
    id: root
    objectName: "SudokuWindow"

    // Everything the window shows is the app's (the model's rows); taps
    // go back through the model's callbacks.
    required property SudokuWindowModel win
    Binding { target: Look; property: "dark_mode"; value: root.win.dark_mode }

    readonly property string back_label: root.win.back_label
    readonly property bool has_frontlight: root.win.has_frontlight
    readonly property real brightness: root.win.brightness
    readonly property real warmth: root.win.warmth
    readonly property bool has_warmth: root.win.has_warmth
    readonly property bool light_open: root.win.light_open
    readonly property real surface_width: root.win.surface_width
    readonly property real surface_height: root.win.surface_height
    readonly property real grid_x: root.win.grid_x
    readonly property real grid_y: root.win.grid_y
    readonly property real cell_size: root.win.cell_size
    readonly property real status_x: root.win.status_x
    readonly property real status_y: root.win.status_y
    readonly property real status_width: root.win.status_width
    readonly property real status_height: root.win.status_height
    readonly property string status: root.win.status

    readonly property real grid_side: 9 * root.cell_size

    width: root.surface_width
    height: root.surface_height
    color: Look.paper

    HeaderBar {
        objectName: "SudokuHeader"
        x: 0; y: 0; width: root.surface_width
        title: "Sudoku"
        back_text: root.back_label
        action_text: root.has_frontlight ? "Light" : ""
        onBack_pressed: root.win.raise.back()
        onAction_pressed: root.win.raise.open_light()
    }
    Repeater {
        model: root.win.cells
        delegate: CellView {
            onTapped: (index) => root.win.raise.cell_tapped(index)
        }
    }
    Rectangle {
        objectName: "GridFrame"
        x: root.grid_x - 4; y: root.grid_y - 4
        width: root.grid_side + 8; height: root.grid_side + 8
        color: "transparent"
        border.width: 4
        border.color: Look.ink
    }
    Rectangle {
        objectName: "BoxLineV1"
        x: root.grid_x + 3 * root.cell_size - 2; y: root.grid_y; width: 5; height: root.grid_side
        color: Look.ink
    }
    Rectangle {
        objectName: "BoxLineV2"
        x: root.grid_x + 6 * root.cell_size - 2; y: root.grid_y; width: 5; height: root.grid_side
        color: Look.ink
    }
    Rectangle {
        objectName: "BoxLineH1"
        x: root.grid_x; y: root.grid_y + 3 * root.cell_size - 2; width: root.grid_side; height: 5
        color: Look.ink
    }
    Rectangle {
        objectName: "BoxLineH2"
        x: root.grid_x; y: root.grid_y + 6 * root.cell_size - 2; width: root.grid_side; height: 5
        color: Look.ink
    }
    Text {
        objectName: "StatusLine"
        x: root.status_x; y: root.status_y; width: root.status_width; height: root.status_height
        text: root.status
        textFormat: Text.PlainText
        font: Fonts.font("Noto Serif", 40)
        color: Look.ink
        horizontalAlignment: Text.AlignLeft
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        wrapMode: Text.NoWrap
        maximumLineCount: 1
    }
    CapPanel {
        objectName: "CapPanel"
        width: root.surface_width; height: root.surface_height
        caps: root.win.caps
        onCap_tapped: (index) => root.win.raise.cap_tapped(index)
    }
    Loader {
        objectName: "LightOverlay"
        active: root.light_open && root.has_frontlight
        x: 0; y: 0
        sourceComponent: LightPopup {
            id: popup
            objectName: "SudokuLight"
            width: root.surface_width; height: root.surface_height
            anchor_x: root.surface_width - 114
            card_y: 120
            show_auto: false
            has_warmth: root.has_warmth
            // The panel sets its own levels on a release, so the window's
            // are kept on it by Binding elements rather than plain bindings
            // (which that write would break).
            Binding { target: popup; property: "brightness"; value: root.brightness }
            Binding { target: popup; property: "warmth"; value: root.warmth }
            onDismissed: root.win.raise.close_light()
            // The levels the panel took go to the app with the call; the
            // app writes them back as its own.
            onChanged: root.win.raise.light_changed(popup.brightness, popup.warmth)
        }
    }
}
