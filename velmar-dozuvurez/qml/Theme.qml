// Theme: the window's colours, all following one dark-mode flag that the app
// sets once at start-up.
pragma Singleton
import QtQuick

QtObject {
    property bool dark_mode: false
    readonly property color foreground: dark_mode ? "#ffffff" : "#000000"
    readonly property color background: dark_mode ? "#000000" : "#ffffff"
    readonly property color divider: dark_mode ? "#323232" : "#cdcdcd"
}
