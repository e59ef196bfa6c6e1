// ChromeTopPanel: the paper panel over the top of the page while the chrome is open; the
// toolbar and the bottom bar stand on it. It takes no touches.
import QtQuick
import Velmar.Reader

Rectangle {
    id: panel

    required property WindowModel win

    x: 0
    y: 0
    width: panel.win.surface_width
    height: 159
    color: Appearance.dark_mode ? "#000000" : "#FFFFFF"
}
