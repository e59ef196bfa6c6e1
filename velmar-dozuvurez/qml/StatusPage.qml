// StatusPage: the status heading and detail, the progress strip while a
// transfer runs, and the buttons of the state (Refresh and Send a file;
// Decline and Accept files; Cancel transfer).
import QtQuick
import Velmar.Ui
import Velmar.DozuvUrez

Item {
    id: page
    required property DozuvUrezWindowModel win
    readonly property real column: width
    readonly property real half: (column - 32) / 2
    readonly property real hgt: page.win.panel_height

    Text {
        objectName: "StatusTitle"
        x: 0; y: 0; width: page.column; height: 150
        text: page.win.status_title
        textFormat: Text.PlainText
        font: Fonts.font("Noto Serif", 60)
        wrapMode: Text.WordWrap
        color: Look.ink
        clip: true
    }
    BodyText {
        objectName: "StatusDetail"
        x: 0; y: 185; width: page.column; height: Math.max(page.hgt - 830, 0)
        text: page.win.status_detail
        verticalAlignment: Text.AlignTop
        wrapMode: Text.WordWrap
    }
    Rectangle {
        objectName: "ProgressStrip"
        visible: page.win.transferring
        x: 0; y: page.hgt - 615; width: page.column; height: 16
        color: Look.rule
        Rectangle {
            x: 0; y: 0; height: 16
            width: parent.width * page.win.progress / 100
            color: Look.ink
        }
    }
    Loader {
        active: page.win.request_pending
        sourceComponent: ActionButton {
            x: 0; y: page.hgt - 545; width: page.half; height: 104
            text: "Decline"
            onClicked: page.win.raise.action(4)
        }
    }
    Loader {
        active: page.win.request_pending
        sourceComponent: ActionButton {
            x: (page.column + 32) / 2; y: page.hgt - 545; width: page.half; height: 104
            text: "Accept files"; primary: true
            onClicked: page.win.raise.action(3)
        }
    }
    Loader {
        active: page.win.transferring
        sourceComponent: ActionButton {
            x: 0; y: page.hgt - 545; width: page.column; height: 104
            text: "Cancel transfer"
            onClicked: page.win.raise.action(5)
        }
    }
    Loader {
        active: !page.win.request_pending && !page.win.transferring
        sourceComponent: ActionButton {
            x: 0; y: page.hgt - 545; width: page.half; height: 104
            text: "Refresh"
            onClicked: page.win.raise.action(6)
        }
    }
    Loader {
        active: page.win.ready && !page.win.request_pending && !page.win.transferring
        sourceComponent: ActionButton {
            x: (page.column + 32) / 2; y: page.hgt - 545; width: page.half; height: 104
            text: "Send a file"; primary: true
            onClicked: page.win.raise.action(2)
        }
    }
}
