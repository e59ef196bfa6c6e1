// IcWifi: the Wi-Fi mark: three arcs over a dot. `bars` lights the arcs
// from the inside out (0 or less: none, 3 or more: all); the dot is always
// lit. `off` lights every arc and crosses them with a slash; `busy` (not
// while off) clears the lower right ninth of the square and draws two short
// dashes there. Unlit arcs are dim grey. Every part fills the glyph's
// square; the arcs, slash and dashes are stroked parts, the dot a filled
// one.
// qmllint disable unqualified
import QtQuick
import Velmar.Session

Item {
    id: glyph

    property real size: 40
    property int bars: 3
    property bool off: false
    property bool busy: false
    property color color: Style.ink

    readonly property color dim: Theme.dark_mode ? "#404040" : "#BFBFBF"

    width: size
    height: size

    Loader {
        active: glyph.off
        sourceComponent: IcSlash {
            objectName: "WifiSlash"
            size: glyph.size
            color: glyph.color
            x: (glyph.size - size) / 2
            y: (glyph.size - size) / 2
        }
    }
    Outline {
        objectName: "WifiOuterArc"
        size: glyph.size
        color: glyph.bars > 2 || glyph.off ? glyph.color : glyph.dim
        x: (glyph.size - size) / 2
        y: (glyph.size - size) / 2
        commands: "M 4.2 9.6 Q 7.6217 6.8678 12 6.8678 Q 16.3783 6.8678 19.7997 9.5997"
    }
    Outline {
        objectName: "WifiMiddleArc"
        size: glyph.size
        color: glyph.bars > 1 || glyph.off ? glyph.color : glyph.dim
        x: (glyph.size - size) / 2
        y: (glyph.size - size) / 2
        commands: "M 7.2 13.2 Q 9.3339 11.6 12 11.6 Q 14.6661 11.6 16.7992 13.1994"
    }
    Outline {
        objectName: "WifiInnerArc"
        size: glyph.size
        color: glyph.bars > 0 || glyph.off ? glyph.color : glyph.dim
        x: (glyph.size - size) / 2
        y: (glyph.size - size) / 2
        commands: "M 10.1 16.7 Q 10.9729 16.1578 12 16.1578 Q 13.0271 16.1578 13.8996 16.6998"
    }
    Solid {
        objectName: "WifiDot"
        size: glyph.size
        color: glyph.color
        x: (glyph.size - size) / 2
        y: (glyph.size - size) / 2
        commands: "M 12 19.27 Q 12.2395 19.2721 12.4078 19.4425 Q 12.576 19.613 12.575 19.8525 Q 12.574 20.092 12.4042 20.261 Q 12.2345 20.43 11.995 20.43 Q 11.7555 20.43 11.5858 20.261 Q 11.416 20.092 11.415 19.8525 Q 11.414 19.613 11.5822 19.4425 Q 11.7505 19.2721 11.99 19.27 Z"
    }
    Loader {
        active: glyph.busy && !glyph.off
        sourceComponent: Rectangle {
            objectName: "WifiBusyPatch"
            x: glyph.size * 16 / 24
            y: glyph.size * 16 / 24
            width: glyph.size * 8 / 24
            height: glyph.size * 8 / 24
            color: Style.ground
        }
    }
    Loader {
        active: glyph.busy && !glyph.off
        sourceComponent: Outline {
            objectName: "WifiBusyDashes"
            size: glyph.size
            color: glyph.color
            x: (glyph.size - size) / 2
            y: (glyph.size - size) / 2
            commands: "M 17 20 L 18 20 M 21 20 L 22 20"
        }
    }
}
