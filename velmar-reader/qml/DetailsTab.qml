// DetailsTab: one tab of the details page's strip ("Synopsis" or
// "Details", by `index`), in the card's coordinates. The selected tab's label
// is bold over a 6-pixel ink bar resting on the page's rule. A tap reports the
// tab's name, also when it is already selected.
import QtQuick
import Velmar.Ui
import Velmar.Reader

Item {
    id: tab

    required property WindowModel win
    required property int index

    readonly property string name: tab.index === 0 ? "synopsis" : "details"
    readonly property bool chosen: tab.win.details_view === tab.name
    readonly property color ink: Appearance.dark_mode ? "#FFFFFF" : "#000000"

    x: tab.index === 0 ? 47 : 233
    y: tab.win.details_tabs_y - 25
    width: tab.index === 0 ? 155 : 124
    height: 74

    Text {
        x: 0
        y: 8.6
        width: tab.width
        text: tab.index === 0 ? "Synopsis" : "Details"
        textFormat: Text.PlainText
        font: Fonts.font(tab.chosen ? "Noto Sans Bold" : "Noto Sans", 32)
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
        color: tab.ink
    }
    Loader {
        active: tab.chosen
        sourceComponent: Rectangle {
            objectName: "DetailsTabMark"
            x: 0
            y: 68
            width: tab.width
            height: 6
            color: tab.ink
        }
    }
    TouchArea {
        x: 0
        y: 0
        width: tab.width
        height: 74
        onClicked: tab.win.raise.details_tab_chosen(tab.name)
    }
}
