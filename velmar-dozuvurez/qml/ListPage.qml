// ListPage: the file chooser and the device chooser. The app pages the list
// itself and writes only the rows of the page shown.
import QtQuick
import Velmar.Ui
import Velmar.DozuvUrez

Item {
    id: page
    required property DozuvUrezWindowModel win
    readonly property real column: width
    readonly property real hgt: page.win.panel_height

    Repeater {
        model: page.win.rows
        delegate: Item {
            required property int index
            required property string title
            required property string detail
            x: 0; y: 126 * index; width: page.column; height: 126
            Text {
                x: 0; y: 6; width: page.column - 72; height: 62
                text: parent.title
                textFormat: Text.PlainText
                font: Fonts.font("Noto Serif", 42)
                elide: Text.ElideRight
                color: Look.ink
            }
            BodyText {
                x: 0; y: 67; width: page.column - 72; height: 48
                size: 27
                text: parent.detail
            }
            IcChevronRight {
                x: page.column - 48; y: 40; size: 32
                color: Look.ink
            }
            Rectangle { x: 0; y: 125; width: page.column; height: 1; color: Look.rule }
            TouchArea {
                x: 0; y: 0; width: page.column; height: 126
                onClicked: page.win.raise.action(100 + parent.index)
            }
        }
    }
    BodyText {
        objectName: "EmptyNotice"
        visible: page.win.rows.count === 0
        x: 0; y: 0; width: page.column; height: 260
        wrapMode: Text.WordWrap
        text: page.win.screen === 2
              ? "No devices yet. Open DozuvUrez on the other device, connect it to the same Wi-Fi, then tap Refresh."
              : "There are no files in this folder."
    }
    BodyText {
        objectName: "CountLine"
        x: 0; y: page.hgt - 570; width: page.column; height: 65
        horizontalAlignment: Text.AlignHCenter
        text: page.win.count_text
    }
    Loader {
        active: page.win.has_previous_page
        sourceComponent: ActionButton {
            x: 0; y: page.hgt - 484; width: 260; height: 100
            text: "Previous"
            onClicked: page.win.raise.action(7)
        }
    }
    Loader {
        active: page.win.screen === 2
        sourceComponent: ActionButton {
            x: (page.column - 260) / 2; y: page.hgt - 484; width: 260; height: 100
            text: "Refresh"
            onClicked: page.win.raise.action(6)
        }
    }
    Loader {
        active: page.win.has_next_page
        sourceComponent: ActionButton {
            x: page.column - 260; y: page.hgt - 484; width: 260; height: 100
            text: "Next"
            onClicked: page.win.raise.action(8)
        }
    }
}
