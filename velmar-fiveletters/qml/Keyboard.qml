// Keyboard: the on-screen keyboard: a paper band from `top` to the bottom
// (`band_top`: an Item has a final `top`) with a hairline along its top, a touch area over the band that does
// nothing (a tap between keys reaches nothing beneath), and the caps.
import QtQuick
import Velmar.Ui

Item {
    id: keyboard

    property var rows: null
    property real band_top: 0
    property bool rounded: true

    signal tapped(int index)

    x: 0
    y: 0
    width: Look.window_width
    height: 1680

    Rectangle {
        objectName: "KeyboardBand"
        visible: keyboard.band_top < keyboard.height
        x: 0; y: keyboard.band_top; width: keyboard.width; height: Math.max(0, keyboard.height - keyboard.band_top)
        color: Look.paper
    }
    Rectangle {
        objectName: "KeyboardHairline"
        visible: keyboard.band_top < keyboard.height
        x: 0; y: keyboard.band_top; width: keyboard.width; height: 1
        color: Look.rule
    }
    TouchArea {
        objectName: "KeyboardBandArea"
        enabled: keyboard.band_top < keyboard.height
        x: 0; y: keyboard.band_top; width: keyboard.width; height: Math.max(0, keyboard.height - keyboard.band_top)
    }
    KeyCaps {
        objectName: "KeyboardCaps"
        x: 0; y: 0; width: keyboard.width; height: keyboard.height
        caps: keyboard.rows
        rounded: keyboard.rounded
        onTapped: (index) => keyboard.tapped(index)
    }
}
