// BarIconButton: an icon button of the bottom bar: a transparent 90 x 90
// frame with the icon on a square of side `side` centred in it, and a touch
// area over the whole frame whose tap raises `tapped`. The icon is the
// button's content (declared inside a use, sized `side`). No outline, no
// pressed look.
import QtQuick
import Velmar.Ui
import Velmar.Reader

Rectangle {
    id: button

    property real side: 65
    signal tapped()

    readonly property color ink: Appearance.dark_mode ? "#FFFFFF" : "#000000"
    default property alias icon: square.data

    width: 90
    height: 90
    color: "transparent"

    Item {
        id: square
        objectName: "BarIconSquare"
        x: (90 - button.side) / 2
        y: (90 - button.side) / 2
        width: button.side
        height: button.side
    }
    TouchArea {
        objectName: "BarIconArea"
        x: 0
        y: 0
        width: 90
        height: 90
        onClicked: button.tapped()
    }
}
