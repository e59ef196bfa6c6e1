// PageHeader: the title bar of the session's sub-pages, full width x 264 at the
// page's top left corner: a back chevron at (68, 180), the title in bold
// from (124, 164) to x 1200 on one line (cut with an ellipsis), a rule
// under the bar at y 263 (while `show_divider`), and a tap zone of
// 200 x 100 from (0, 160) around the chevron that raises `back`. It draws
// no background: the page's own shows through. A page that handles no
// `back` gets a zone that does nothing.
//
// The sub-pages' "page header" with its divider and back zone is this one
// component; where a page names the divider's switch `divider`, it is
// `show_divider` here.
// qmllint disable unqualified
import QtQuick
import Velmar.Ui
import Velmar.Session

Item {
    id: header

    property string title: ""
    property bool show_divider: true

    signal back()

    width: WindowSize.width
    height: 264

    IcChevronBack {
        objectName: "PageHeaderBack"
        x: 68
        y: 180
        size: 46
        color: Style.ink
    }
    Text {
        objectName: "PageHeaderTitle"
        x: 124
        y: 164
        width: 1076
        text: header.title
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans Bold", 60)
        color: Style.ink
        horizontalAlignment: Text.AlignLeft
        verticalAlignment: Text.AlignTop
        wrapMode: Text.NoWrap
        elide: Text.ElideRight
    }
    Loader {
        active: header.show_divider
        sourceComponent: Frame {
            objectName: "PageHeaderDivider"
            x: 64
            y: 263
            width: 1136
            height: 1
            color: Style.rule
        }
    }
    TouchArea {
        objectName: "PageHeaderBackZone"
        x: 0
        y: 160
        width: 200
        height: 100
        onClicked: header.back()
    }
}
