// DozuvUrezWindow: the header (back control, title, rule), the hint line and
// either the status page or the list page. The app owns all state: it
// writes the properties and hears every tap through action(code).
import QtQuick
import Velmar.Ui
import Velmar.DozuvUrez

Rectangle {
    id: root
    objectName: "DozuvUrezWindow"

    required property DozuvUrezWindowModel win
    property bool dark: false
    Component.onCompleted: Theme.dark_mode = root.dark

    readonly property real w: root.win.panel_width
    readonly property real h: root.win.panel_height
    width: w
    height: h
    color: Theme.background

    Item {
        x: 0; y: 0; width: root.w; height: 223
        IcChevronBack {
            x: 64; y: 49; size: 40
            color: Theme.foreground
        }
        Text {
            objectName: "BackLabel"
            x: 116; y: 29; width: 520; height: 84
            text: root.win.back_label
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 30)
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            color: Theme.foreground
        }
        TouchArea {
            objectName: "BackArea"
            x: 0; y: 0; width: 650; height: 120
            onClicked: root.win.raise.action(1)
        }
        Text {
            objectName: "PageTitle"
            x: 64; y: 121; width: root.w - 128; height: 90
            text: root.win.page_title
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans Bold", 60)
            elide: Text.ElideRight
            color: Theme.foreground
        }
        Rectangle { x: 64; y: 221; width: root.w - 128; height: 2; color: Theme.divider }
    }
    BodyText {
        objectName: "PageHint"
        x: 64; y: 250; width: root.w - 128; height: 64
        text: root.win.page_hint
    }
    Loader {
        active: root.win.screen === 0 || root.win.request_pending || root.win.transferring
        x: 64; y: 360; width: root.w - 128; height: root.h - 400
        sourceComponent: StatusPage { win: root.win }
    }
    Loader {
        active: !(root.win.screen === 0 || root.win.request_pending || root.win.transferring)
        x: 64; y: 340; width: root.w - 128; height: root.h - 380
        sourceComponent: ListPage { win: root.win }
    }
}
