// PopupMenu: a framed list of choices over a page: paper inside a 3 px ink
// frame with square corners, 18 + 91 px a row high, one PopupMenuRow every
// 91 px from y 9, and a paper gap over the frame on the edge that faces
// the control the menu was opened from (`arrow_edge` 1 top, 2 left, 3
// right; none otherwise) centred at `arrow_offset`, reaching 9 px outside
// the box. The rows come from a model of `label`, `hint` and `ticked`; a
// ticked row shows its check mark while the menu shows checks. It reports
// the tapped row and never closes itself.
//
// Other windows' names: rows (items), notch_edge (arrow_edge), notch_at
// (arrow_offset).
import QtQuick
import Velmar.Ui

Item {
    id: menu

    property var items
    property alias rows: menu.items
    property int arrow_edge: 0
    property alias notch_edge: menu.arrow_edge
    property real arrow_offset: 0
    property alias notch_at: menu.arrow_offset
    property bool show_checks: false
    signal chosen(int index)

    height: 18 + 91 * (menu.items ? menu.items.count : 0)

    Frame {
        objectName: "MenuFrame"
        x: 0; y: 0; width: menu.width; height: menu.height
        color: Look.paper
        frame_width: 3
        frame_color: Look.ink
    }
    Repeater {
        model: menu.items
        delegate: PopupMenuRow {
            y: 9 + index * 91
            width: menu.width
            show_checks: menu.show_checks
            onChosen: function (i) { menu.chosen(i) }
        }
    }
    Rectangle {
        objectName: "MenuGap"
        visible: menu.arrow_edge >= 1 && menu.arrow_edge <= 3
        color: Look.paper
        x: menu.arrow_edge === 1 ? menu.arrow_offset - 12.5 : menu.arrow_edge === 2 ? -9 : menu.width - 3
        y: menu.arrow_edge === 1 ? -9 : menu.arrow_offset - 12.5
        width: menu.arrow_edge === 1 ? 25 : 12
        height: menu.arrow_edge === 1 ? 12 : 25
    }
}
