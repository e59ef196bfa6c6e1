// ChromeBottomPanel: the paper panel over the foot of the page while the chrome is open; the
// toolbar and the bottom bar stand on it. It takes no touches.
import QtQuick
import Velmar.Reader

Rectangle {
    id: panel

    required property WindowModel win

    x: 0
    y: panel.win.surface_height - 336
    width: panel.win.surface_width
    height: 336
    color: Appearance.dark_mode ? "#000000" : "#FFFFFF"
}
