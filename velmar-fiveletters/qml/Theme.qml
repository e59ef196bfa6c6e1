// Theme: the window's one global, its dark mode, forwarded from the shared
// `Look` (which the window's dark_mode sets), so the shared chrome and the
// board turn together. Paper and ink swap with it.
pragma Singleton
import QtQuick
import Velmar.Ui

QtObject {
    readonly property bool dark_mode: Look.dark_mode
    readonly property color paper: Look.paper
    readonly property color ink: Look.ink
}
