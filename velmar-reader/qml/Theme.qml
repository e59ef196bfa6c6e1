// Theme: the reader window's ink, derived from the ink-and-paper switch.
// Screens that draw in ink bind to their own `Appearance.dark_mode ? ... :`
// or to `Theme.ink`; paper is the opposite colour and has no property here.
pragma Singleton
import QtQuick
import Velmar.Reader

QtObject {
    readonly property color ink: Appearance.dark_mode ? "#FFFFFF" : "#000000"
}
