// StylePalette: the colours of the window's style, for texts whose colour a
// screen leaves open. Its colour scheme is the platform's, which is never
// dark here, so such texts are black at alpha 230 (a grey of 25 over paper);
// they do not follow Appearance.dark_mode.
pragma Singleton
import QtQuick

QtObject {
    property bool dark_scheme: false
    readonly property color foreground: dark_scheme ? "#FFFFFF" : Qt.rgba(0, 0, 0, 230 / 255)
}
