// CardTab: a tab on the window's left or right edge beside the page preview
// card, with a chevron; a tap raises `tapped`. Its box reaches 12 past the
// tab's outer side, so on screen the tab is open to the window's edge.
import QtQuick
import Velmar.Ui
import Velmar.Reader

Item {
    id: tab

    property bool back: true

    signal tapped()

    readonly property color ink: Appearance.dark_mode ? "#FFFFFF" : "#000000"

    Rectangle {
        id: box
        objectName: "CardTabBox"
        x: tab.back ? -12 : 0
        y: 0
        width: tab.width + 12
        height: tab.height
        color: Appearance.dark_mode ? "#000000" : "#FFFFFF"
        border.width: 2
        border.color: tab.ink

        Loader {
            active: tab.back
            sourceComponent: IcChevronBack {
                objectName: "CardTabBack"
                x: 37
                y: (tab.height - 64) / 2
                size: 64
                color: tab.ink
            }
        }
        Loader {
            active: !tab.back
            sourceComponent: IcChevronRight {
                objectName: "CardTabForward"
                x: tab.width - 89
                y: (tab.height - 64) / 2
                size: 64
                color: tab.ink
            }
        }
        TouchArea {
            objectName: "CardTabArea"
            x: 0
            y: 0
            width: box.width
            height: box.height
            onClicked: tab.tapped()
        }
    }
}
