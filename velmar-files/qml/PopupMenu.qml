// PopupMenu: a framed list of choices over the listing: paper inside a
// 3-pixel ink border, one PopupMenuRow every 91 pixels from y 9, and a gap
// in the border on the edge that faces the control the menu belongs to
// (1 top, 2 left, 3 right) centred at `arrow_offset`. It reports the tapped
// row and never closes itself.
import QtQuick
import Velmar.Ui

Item {
    id: menu

    property var items
    property int arrow_edge: 0
    property real arrow_offset: 0
    signal chosen(int index)

    Frame {
        objectName: "MenuFrame"
        x: 0; y: 0; width: menu.width; height: menu.height
        color: Theme.paper
        frame_width: 3
        frame_color: Theme.ink
    }
    Repeater {
        model: menu.items
        delegate: PopupMenuRow {
            x: 0; y: 9 + index * 91; width: menu.width
            onChosen: function (i) { menu.chosen(i) }
        }
    }
    Rectangle {
        objectName: "MenuGap"
        visible: menu.arrow_edge >= 1 && menu.arrow_edge <= 3
        color: Theme.paper
        x: menu.arrow_edge === 1 ? menu.arrow_offset - 12.5 : menu.arrow_edge === 2 ? -9 : menu.width - 3
        y: menu.arrow_edge === 1 ? -9 : menu.arrow_offset - 12.5
        width: menu.arrow_edge === 1 ? 25 : 12
        height: menu.arrow_edge === 1 ? 12 : 25
    }
}
