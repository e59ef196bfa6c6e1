// NavBarIcon: one entry of the navigation bar, 316 x 127: a 70-square
// glyph at (123, 9) over a one-line label (Noto Sans 31 at y 69, centred,
// bold while `selected`). `icon` picks the glyph: 0 the house, 1 the
// statistics bars, 3 the three lines, 4 the grid of four squares; 2 and any
// other number none, the label staying where it is. A selected entry draws
// its glyph filled. A tap anywhere on the entry raises clicked.
//
// Other screens' name for its member: glyph (icon).
// qmllint disable unqualified
import QtQuick
import Velmar.Ui
import Velmar.Session

Item {
    id: entry

    property bool selected: false
    property int icon: 0
    property alias glyph: entry.icon
    property string label: ""

    signal clicked()

    width: 316
    height: 127

    Item {
        x: 123; y: 9; width: 70; height: 70
        Loader {
            active: entry.icon === 0
            sourceComponent: IcHome {
                objectName: "NavGlyph:0"
                size: 70
                color: Style.ink
                filled: entry.selected
            }
        }
        Loader {
            active: entry.icon === 1
            sourceComponent: IcStats {
                objectName: "NavGlyph:1"
                size: 70
                color: Style.ink
                filled: entry.selected
            }
        }
        Loader {
            active: entry.icon === 3
            sourceComponent: NavGlyphPair {
                objectName: "NavGlyph:3"
                size: 70
                filled: entry.selected
            }
        }
        Loader {
            active: entry.icon === 4
            sourceComponent: NavGridGlyph {
                objectName: "NavGlyph:4"
                size: 70
                selected: entry.selected
            }
        }
    }
    Text {
        objectName: "NavLabel"
        x: 0; y: 69; width: 316; height: implicitHeight
        text: entry.label
        textFormat: Text.PlainText
        font: Fonts.font(entry.selected ? "Noto Sans Bold" : "Noto Sans", 31)
        color: Style.ink
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    TouchArea {
        x: 0; y: 0; width: 316; height: 127
        onClicked: entry.clicked()
    }
}
