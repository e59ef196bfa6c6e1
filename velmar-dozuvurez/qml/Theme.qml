// Theme: the window's colours. Its dark-mode flag forwards to the shared
// `Look`, which the app sets once at start-up, so the shared chrome (the
// header band) and these pages turn together.
pragma Singleton
import QtQuick
import Velmar.Ui

QtObject {
    property bool dark_mode: Look.dark_mode
    onDark_modeChanged: Look.dark_mode = dark_mode
    readonly property color foreground: Look.ink
    readonly property color background: Look.paper
    readonly property color divider: Look.dark_mode ? "#323232" : "#cdcdcd"
}
