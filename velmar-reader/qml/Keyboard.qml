// Keyboard: the on-screen keyboard's band across the lower part of the
// window, with the key grid over the whole window (the keys carry window
// coordinates).
//
// The band only swallows touches that miss every key; above `top` the panel
// takes nothing, so the sheet or editor beneath stays usable. The panel
// reserves no space: what must stay visible above it is placed by the reader.
import QtQuick
import Velmar.Ui
import Velmar.Reader

Item {
    id: keyboard

    // y of the band's top edge (Item's own `top` is its anchor line).
    property real band_top: 0
    // The keys (a row list of KeyCap).
    property var keys: null

    // A tap on a key: its index in `keys`.
    signal key_tapped(int index)

    readonly property real band_height: keyboard.height - keyboard.band_top

    width: Look.window_width
    height: 1680

    Rectangle {
        objectName: "KeyboardBand"
        x: 0
        y: keyboard.band_top
        width: keyboard.width
        height: keyboard.band_height
        color: Appearance.dark_mode ? "#000000" : "#FFFFFF"
    }

    Rectangle {
        objectName: "KeyboardRule"
        x: 0
        y: keyboard.band_top
        width: keyboard.width
        height: 1
        color: Look.rule
    }

    // Touches on the band that miss every key stop here.
    TouchArea {
        objectName: "KeyboardSink"
        x: 0
        y: keyboard.band_top
        width: keyboard.width
        height: keyboard.band_height
    }

    KeyCaps {
        objectName: "KeyCaps"
        x: 0
        y: 0
        width: keyboard.width
        height: keyboard.height
        caps: keyboard.keys
        onTapped: (index) => keyboard.key_tapped(index)
    }
}
