// Keyboard: the calculator's key pad: a paper band from `pad_top` to the
// surface's foot with a grey rule along its top, a catcher so taps between
// keys go nowhere, and one key per row of `keys` (KeyCaps). It knows no
// arithmetic: a tap on a key's touch box raises key_tapped(index of the row).
import QtQuick
import Velmar.Ui

Item {
    id: pad

    property var keys: []
    property bool framed: true
    property real surface_width: Look.window_width
    property real surface_height: 1680
    // The band's top; plain `top` is taken (final in Qt Quick's Item).
    property real pad_top: 0

    signal key_tapped(int index)

    x: 0
    y: 0
    width: pad.surface_width
    height: pad.surface_height

    Rectangle {
        objectName: "PadBackground"
        x: 0; y: pad.pad_top; width: pad.surface_width; height: Math.max(pad.surface_height - pad.pad_top, 0)
        color: Look.paper
    }
    Rectangle {
        objectName: "PadRule"
        x: 0; y: pad.pad_top; width: pad.surface_width; height: 1
        color: Look.rule
    }
    TouchArea {
        objectName: "PadCatcher"
        x: 0; y: pad.pad_top; width: pad.surface_width; height: Math.max(pad.surface_height - pad.pad_top, 0)
    }
    KeyCaps {
        objectName: "KeyCaps"
        width: pad.surface_width
        height: pad.surface_height
        caps: pad.keys
        framed: pad.framed
        onTapped: (index) => pad.key_tapped(index)
    }
}
