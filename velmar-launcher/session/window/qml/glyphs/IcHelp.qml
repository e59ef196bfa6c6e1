// IcHelp: a question mark in a circle. The circle, the hook and the stem
// are one stroked part, fitted inside the stroke; the dot a filled part
// fitted into the whole square, so the two scale by slightly different
// factors ((size - 1.9) / 24 and size / 24), as every stroked and filled
// pair of the session's glyphs does.
// qmllint disable unqualified
import QtQuick
import Velmar.Session

Item {
    id: glyph

    property real size: 40
    property color color: Style.ink

    width: size
    height: size

    Outline {
        objectName: "HelpStrokes"
        size: glyph.size
        color: glyph.color
        x: (glyph.size - size) / 2
        y: (glyph.size - size) / 2
        commands: "M 12 2.6 A 9.4 9.4 0 1 1 11.99 2.6 Z M 8.9 9.4 A 3.1 3.1 0 1 1 12 12.5 L 12 14.8"
    }
    Solid {
        objectName: "HelpDot"
        size: glyph.size
        color: glyph.color
        x: (glyph.size - size) / 2
        y: (glyph.size - size) / 2
        commands: "M 12 16.8 Q 12.3928 16.8021 12.6694 17.0809 Q 12.946 17.3597 12.945 17.7525 Q 12.944 18.1453 12.6659 18.4226 Q 12.3878 18.7 11.995 18.7 Q 11.6022 18.7 11.3241 18.4226 Q 11.046 18.1453 11.045 17.7525 Q 11.044 17.3597 11.3206 17.0809 Q 11.5972 16.8021 11.99 16.8 Z"
    }
}
