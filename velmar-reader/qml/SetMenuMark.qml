// SetMenuMark: the three-bar sign of the zone that opens the reading
// controls in a tap-layout picture. It takes no touches: a tap on it is a tap
// on whatever lies beneath (the picture's own touch area).
import QtQuick
import Velmar.Reader

Item {
    id: mark

    readonly property color ink: Appearance.dark_mode ? "#FFFFFF" : "#000000"

    width: 26
    height: 20

    Rectangle { x: 0; y: 0; width: 26; height: 3; color: mark.ink }
    // The middle bar sits on a half pixel; the renderer rounds it.
    Rectangle { x: 0; y: 8.5; width: 26; height: 3; color: mark.ink }
    Rectangle { x: 0; y: 17; width: 26; height: 3; color: mark.ink }
}
