// SetCell: one tap-layout picture, a 150 x 200 tile with a miniature page
// split into the zones of `layout` (0 thirds, 1 sides, 2 sides swapped,
// 3 stacked): a back chevron where a tap turns back, a forward chevron
// where it turns on, a menu mark where it opens the reading controls. The
// tile is ink while `selected`, light grey otherwise. A tap anywhere on it
// raises `clicked`; what that means is its user's business.
import QtQuick
import Velmar.Ui
import Velmar.Reader

Rectangle {
    id: cell

    property int layout: 0
    property bool selected: false
    signal clicked()

    readonly property color ink: Appearance.dark_mode ? "#FFFFFF" : "#000000"
    readonly property color paper: Appearance.dark_mode ? "#000000" : "#FFFFFF"
    readonly property bool sides: cell.layout === 1 || cell.layout === 2

    width: 150
    height: 200
    color: cell.selected ? cell.ink : "#D9D9D9"

    component Rule: Rectangle { color: "#808080" }

    Rectangle {
        objectName: "SetCellFrame"
        x: 9
        y: 9
        width: 132
        height: 182
        color: cell.paper
        border.width: 2
        border.color: cell.ink

        Rectangle {
            objectName: "SetCellPage"
            x: 2
            y: 2
            width: 128
            height: 178
            color: cell.paper

            Rule { visible: cell.layout === 0; x: 50; y: 0; width: 1; height: 178 }
            Rule { visible: cell.layout === 0; x: 99; y: 0; width: 1; height: 178 }
            Rule { visible: cell.layout === 1; x: 50; y: 0; width: 1; height: 178 }
            Rule { visible: cell.layout === 2; x: 99; y: 0; width: 1; height: 178 }
            Rule { visible: cell.sides; x: 50; y: 136; width: 49; height: 1 }
            Rule { visible: cell.layout === 1; x: 99; y: 136; width: 1; height: 42 }
            Rule { visible: cell.layout === 2; x: 50; y: 136; width: 1; height: 42 }
            Rule { visible: cell.layout === 3; x: 0; y: 68; width: 128; height: 2 }
            Rule { visible: cell.layout === 3; x: 0; y: 110; width: 128; height: 2 }
            // The right-hand chevrons reach past the page's edge; their
            // glyph stays inside it, so nothing clips them.
            IcChevronBack {
                objectName: "SetCellBack"
                visible: cell.layout !== 3
                x: cell.layout === 2 ? 92 : 14
                y: 68
                size: 42
                color: cell.ink
            }
            IcChevronRight {
                objectName: "SetCellForward"
                visible: cell.layout !== 3
                x: cell.layout === 2 ? 14 : 92
                y: 68
                size: 42
                color: cell.ink
            }
            SetMenuMark { visible: cell.layout === 0; x: 51; y: 79 }
            SetMenuMark { visible: cell.sides; x: 62; y: 151 }
            IcChevronBack { visible: cell.layout === 3; x: 43; y: 12; size: 42; color: cell.ink }
            SetMenuMark { visible: cell.layout === 3; x: 51; y: 79 }
            IcChevronRight { visible: cell.layout === 3; x: 43; y: 124; size: 42; color: cell.ink }
        }
    }
    TouchArea {
        x: 0
        y: 0
        width: 150
        height: 200
        onClicked: cell.clicked()
    }
}
