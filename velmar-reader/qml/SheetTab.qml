// SheetTab: one tab of the contents and annotations sheet, 72 high: its
// label centred (bold while it is the chosen tab, with a bar under it) and
// a tap that raises `clicked`, also on the chosen tab.
import QtQuick
import Velmar.Ui
import Velmar.Reader

Item {
    id: tab

    property string label: ""
    property bool active: false

    signal clicked()

    readonly property color ink: Appearance.dark_mode ? "#FFFFFF" : "#000000"

    height: 72

    Text {
        objectName: "SheetTabLabel"
        x: 0
        y: 8.6
        width: tab.width
        text: tab.label
        textFormat: Text.PlainText
        font: Fonts.font(tab.active ? "Noto Sans Bold" : "Noto Sans", 32)
        color: tab.ink
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.NoWrap
        elide: Text.ElideRight
    }
    Loader {
        active: tab.active
        sourceComponent: Rectangle {
            objectName: "SheetTabBar"
            x: 0
            y: 66
            width: tab.width
            height: 6
            color: tab.ink
        }
    }
    TouchArea {
        x: 0
        y: 0
        width: tab.width
        height: 72
        onClicked: tab.clicked()
    }
}
