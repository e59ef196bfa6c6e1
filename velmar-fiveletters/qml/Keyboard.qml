// Keyboard: the on-screen keyboard: a paper band from `top` to the bottom
// with a hairline along its top, a touch area over the band that does
// nothing (a tap between keys reaches nothing beneath), and the caps.
import QtQuick
import Velmar.Ui

Item {
    id: keyboard

    property var rows: null
    property real top: 0
    property bool rounded: true

    signal tapped(int index)

    x: 0
    y: 0
    width: 1264
    height: 1680

    Rectangle {
        objectName: "KeyboardBand"
        visible: keyboard.top < keyboard.height
        x: 0; y: keyboard.top; width: keyboard.width; height: Math.max(0, keyboard.height - keyboard.top)
        color: Theme.paper
    }
    Rectangle {
        objectName: "KeyboardHairline"
        visible: keyboard.top < keyboard.height
        x: 0; y: keyboard.top; width: keyboard.width; height: 1
        color: Theme.dark_mode ? "#323232" : "#cdcdcd"
    }
    TouchArea {
        objectName: "KeyboardBandArea"
        enabled: keyboard.top < keyboard.height
        x: 0; y: keyboard.top; width: keyboard.width; height: Math.max(0, keyboard.height - keyboard.top)
    }
    KeyCaps {
        objectName: "KeyboardCaps"
        x: 0; y: 0; width: keyboard.width; height: keyboard.height
        caps: keyboard.rows
        rounded: keyboard.rounded
        onTapped: (index) => keyboard.tapped(index)
    }
}
