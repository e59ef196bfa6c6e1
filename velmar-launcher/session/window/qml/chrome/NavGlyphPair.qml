// NavGlyphPair: the settings entry's three lines, `size` square (40 unless
// set): three strokes while not `filled`, three solid bars while it is.
// Exactly one of the two exists at a time.
// qmllint disable unqualified
import QtQuick
import Velmar.Session

Item {
    id: glyph

    property bool filled: false
    property real size: 40
    property color color: Style.ink

    width: glyph.size
    height: glyph.size

    Loader {
        active: !glyph.filled
        sourceComponent: Outline {
            objectName: "NavLinesOutline"
            size: glyph.size
            color: glyph.color
            commands: "M 4.6 6.8 L 19.4 6.8 M 4.6 12 L 19.4 12 M 4.6 17.2 L 19.4 17.2"
        }
    }
    Loader {
        active: glyph.filled
        sourceComponent: Solid {
            objectName: "NavLinesSolid"
            size: glyph.size
            color: glyph.color
            commands: "M 4.27 5.8 L 19.73 5.8 L 19.73 7.8 L 4.27 7.8 Z M 4.27 11 L 19.73 11 L 19.73 13 L 4.27 13 Z M 4.27 16.2 L 19.73 16.2 L 19.73 18.2 L 4.27 18.2 Z"
        }
    }
}
