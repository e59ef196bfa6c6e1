// The statistics app's colours, from the one dark-mode flag the program
// sets at start from the Home preferences.
pragma Singleton
import QtQuick

QtObject {
    property bool dark_mode: false
    readonly property color ink: dark_mode ? "#ffffff" : "#000000"
    readonly property color paper: dark_mode ? "#000000" : "#ffffff"
    readonly property color secondary: dark_mode ? "#919191" : "#6e6e6e"
    readonly property color rule: dark_mode ? "#323232" : "#cdcdcd"
    readonly property color frame: dark_mode ? "#5a5a5a" : "#aaaaaa"
}
