// IcBluetooth: the Bluetooth rune, crossed out by a slash while `off`. The
// rune and the slash fill the glyph's square and share its colour.
// qmllint disable unqualified
import QtQuick
import Velmar.Session

Item {
    id: glyph

    property bool off: false
    property real size: 40
    property color color: Style.ink

    width: size
    height: size

    Outline {
        objectName: "BluetoothRune"
        size: glyph.size
        color: glyph.color
        x: (glyph.size - size) / 2
        y: (glyph.size - size) / 2
        commands: "M 8.5 7.4 L 15.5 16.6 L 12 19.8 L 12 4.2 L 15.5 7.4 L 8.5 16.6"
    }
    Loader {
        active: glyph.off
        sourceComponent: IcSlash {
            objectName: "BluetoothSlash"
            size: glyph.size
            color: glyph.color
            x: (glyph.size - size) / 2
            y: (glyph.size - size) / 2
        }
    }
}
