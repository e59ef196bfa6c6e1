// PageFrame: a full-window page's ground and header (the sub-pages' page
// header: its title, and the back zone around its chevron that raises
// `back`). A page built on it declares its own inputs and callbacks; its
// host binds and forwards them.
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

    PageHeader {
        objectName: "PageFrameHeader"
        x: 0
        y: 0
        title: frame.title
        onBack: frame.back()
    }
}
