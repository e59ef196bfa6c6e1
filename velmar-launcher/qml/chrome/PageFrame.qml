// PageFrame: a full-window page's ground and header (its title, and a back
// control that raises `back`). A page built on it declares its own inputs
// and callbacks; its host binds and forwards them.
import QtQuick
import Velmar.Ui
import Velmar.Session

Rectangle {
    id: frame

    property string title: ""

    signal back()

    x: 0
    y: 0
    width: 1264
    height: 1680
    color: Style.ground

    HeaderBar {
        objectName: "PageHeader"
        x: 0
        y: 0
        width: frame.width
        back_text: ""
        title: frame.title
        onBack_pressed: frame.back()
    }
}
