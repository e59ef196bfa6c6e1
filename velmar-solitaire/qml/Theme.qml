// Theme: the solitaire window's colours from one flag. The window's
// dark_mode sets the shared Look, so the shared chrome (header, light
// popover) and these screens turn together.
pragma Singleton
import QtQuick
import Velmar.Ui

QtObject {
    readonly property bool dark_mode: Look.dark_mode
    readonly property color ink: dark_mode ? "#ffffff" : "#000000"
    readonly property color paper: dark_mode ? "#000000" : "#ffffff"
    readonly property color rule_grey: dark_mode ? "#323232" : "#cdcdcd"
    readonly property color secondary_grey: dark_mode ? "#696969" : "#969696"
    // The scroll track keeps its grey in both looks.
    readonly property color track: "#cccccc"
}
