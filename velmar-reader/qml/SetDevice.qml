// SetDevice: the line drawing of the device on the button controls page:
// a screen with four text lines and the page buttons, two on the right edge
// or (`bottom_buttons`) three along the bottom under a wider, shorter
// screen. It takes no touches.
import QtQuick
import Velmar.Reader

Rectangle {
    id: device

    property bool bottom_buttons: false

    readonly property color ink: Appearance.dark_mode ? "#FFFFFF" : "#000000"
    readonly property color paper: Appearance.dark_mode ? "#000000" : "#FFFFFF"

    width: 317
    height: 358
    color: device.paper
    border.width: 6
    border.color: device.ink
    radius: 18

    Rectangle {
        objectName: "SetDeviceScreen"
        x: 20
        y: 16
        width: device.bottom_buttons ? 277 : 241
        height: device.bottom_buttons ? 284 : 325
        color: device.paper
        border.width: 2
        border.color: device.ink

        Rectangle { x: 22; y: 118; width: 192; height: 2; color: device.ink }
        Rectangle { x: 22; y: 145; width: 192; height: 2; color: device.ink }
        Rectangle { x: 22; y: 173; width: 192; height: 2; color: device.ink }
        Rectangle { x: 22; y: 201; width: 64; height: 2; color: device.ink }
    }

    component Button: Rectangle {
        color: device.paper
        border.width: 2
        border.color: device.ink
    }
    Loader {
        active: !device.bottom_buttons
        sourceComponent: Button { objectName: "SetDeviceUpper"; x: 299; y: 107; width: 7; height: 44; radius: 3.5 }
    }
    Loader {
        active: !device.bottom_buttons
        sourceComponent: Button { objectName: "SetDeviceLower"; x: 299; y: 207; width: 7; height: 44; radius: 3.5 }
    }
    Loader {
        active: device.bottom_buttons
        sourceComponent: Button { objectName: "SetDeviceLeft"; x: 38; y: 316; width: 42; height: 22 }
    }
    Loader {
        active: device.bottom_buttons
        sourceComponent: Button { objectName: "SetDeviceCentre"; x: 137; y: 316; width: 42; height: 22 }
    }
    Loader {
        active: device.bottom_buttons
        sourceComponent: Button { objectName: "SetDeviceRight"; x: 236; y: 316; width: 42; height: 22 }
    }
}
