// Theme: the window's colours, forwarded from the shared `Look`, whose dark
// mode the window's dark_mode sets, so the shared chrome (the header band)
// and these pages turn together.
pragma Singleton
import QtQuick
import Velmar.Ui

QtObject {
    readonly property bool dark_mode: Look.dark_mode
    readonly property color foreground: Look.ink
    readonly property color background: Look.paper
    readonly property color divider: Look.dark_mode ? "#323232" : "#cdcdcd"
}
