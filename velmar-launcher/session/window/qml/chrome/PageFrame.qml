// PageFrame: a full-window page's ground and header (the sub-pages' page
// header: its title, and the back zone around its chevron that raises
// `back`). A page built on it declares its own inputs and callbacks; its
// host binds and forwards them. A page that must not be left for a while
// (an installation running) drops `header_shown`: the header is then
// neither drawn nor tapped.
import QtQuick
import Velmar.Ui
import Velmar.Session

Rectangle {
    id: frame

    property string title: ""
    property bool header_shown: true

    signal back()

    x: 0
    y: 0
    width: WindowSize.width
    height: 1680
    color: Style.ground

    PageHeader {
        objectName: "PageFrameHeader"
        x: 0
        y: 0
        title: frame.title
        visible: frame.header_shown
        enabled: frame.header_shown
        onBack: frame.back()
    }
}
