// SheetBackButton: the arrow in the search sheet's top left corner, on the
// backdrop and over the panel's corner; a tap anywhere in its square asks
// the sheet to close.
import QtQuick
import Velmar.Ui
import Velmar.Reader

Item {
    id: button

    signal tapped()

    x: 30
    y: 31
    width: 100
    height: 100

    IcArrowLeft {
        objectName: "SheetBackArrow"
        x: 21.5
        y: 21.5
        size: 57
        color: Appearance.dark_mode ? "#FFFFFF" : "#000000"
    }

    TouchArea {
        x: 0
        y: 0
        width: 100
        height: 100
        onClicked: button.tapped()
    }
}
