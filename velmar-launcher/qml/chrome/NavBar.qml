// NavBar: the four entries along the foot of the window (1264 x 127 at
// y 1553), each 316 wide: "Home", "My Library", "My Apps", "Settings". The
// entry of `selected_key` is drawn as the current one; a tap raises
// entry_chosen with the entry's page key ("home", "library", "apps",
// "settings").
//
// Its interface, with the ground, the labels (the current one bold) and the
// entries' tap boxes drawn so far; the glyphs come with the window's chrome.
pragma ComponentBehavior: Bound
import QtQuick
import Velmar.Ui
import Velmar.Session

Item {
    id: bar

    property string selected_key: ""

    signal entry_chosen(string key)

    x: 0
    y: 1553
    width: 1264
    height: 127

    Rectangle {
        x: 0; y: 0; width: 1264; height: 127
        color: Style.ground
    }
    Repeater {
        model: [["home", "Home"], ["library", "My Library"], ["apps", "My Apps"], ["settings", "Settings"]]
        delegate: Item {
            id: entry
            required property int index
            required property var modelData
            objectName: "NavEntry:" + entry.modelData[0]
            x: 316 * entry.index
            y: 0
            width: 316
            height: 127

            Text {
                objectName: "NavLabel"
                x: 0; y: 70; width: 316; height: 50
                text: entry.modelData[1]
                textFormat: Text.PlainText
                font: Fonts.font(bar.selected_key === entry.modelData[0] ? "Noto Sans Bold" : "Noto Sans", 28)
                color: Style.ink
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            TouchArea {
                x: 0; y: 0; width: 316; height: 127
                onClicked: bar.entry_chosen(entry.modelData[0])
            }
        }
    }
}
