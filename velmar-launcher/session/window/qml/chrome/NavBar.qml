// NavBar: the four entries along the foot of the window (full width x 127 at
// y 1553) under a hairline, each a 316-wide NavBarIcon: "Home" (house),
// "My Library" (statistics bars), "My Apps" (grid) and "Settings" (three
// lines). The entry whose key equals `selected_key` exactly is drawn as the
// current one (none for a key no entry has); a tap raises entry_chosen
// with the entry's page key ("home", "library", "apps", "settings"), also
// on the current entry.
//
// Other screens' names for its members: current (selected_key), navigate
// (entry_chosen).
pragma ComponentBehavior: Bound
import QtQuick
import Velmar.Ui
import Velmar.Session

Item {
    id: bar

    property string selected_key: Pages.home
    property alias current: bar.selected_key

    signal entry_chosen(string key)

    x: 0
    y: 1553
    width: WindowSize.width
    height: 127

    Rectangle {
        objectName: "NavGround"
        x: 0; y: 0; width: WindowSize.width; height: 127
        color: Style.ground
    }
    Frame {
        objectName: "NavRule"
        x: 0; y: 0; width: WindowSize.width; height: 1
        color: Style.rule
    }
    Repeater {
        // key, label, glyph
        model: [[Pages.home, "Home", 0], [Pages.library, "My Library", 1], [Pages.apps, "My Apps", 4],
                [Pages.settings, "Settings", 3]]
        delegate: NavBarIcon {
            id: entry
            required property int index
            required property var modelData
            objectName: "NavEntry:" + entry.modelData[0]
            x: 316 * entry.index
            y: 0
            label: entry.modelData[1]
            icon: entry.modelData[2]
            selected: bar.selected_key === entry.modelData[0]
            onClicked: bar.entry_chosen(entry.modelData[0])
        }
    }
}
