// PopupMenu: the notes window's one menu box: paper inside a 3 px ink frame
// with square corners, 18 + 91 x rows high, one PopupMenuRow every 91 px
// from y 9, and a paper notch over the frame where the menu was opened from
// (notch_edge 1 top, 2 left, 3 right; none otherwise) centred at notch_at,
// reaching 9 px outside the box. It reports the tapped row and never closes
// itself.
import QtQuick
import Velmar.Ui

Rectangle {
    id: menu
    property var rows
    property bool show_checks: false
    property int notch_edge: 0
    property real notch_at: 0
    signal chosen(int index)

    height: 18 + 91 * (menu.rows ? menu.rows.count : 0)
    color: Look.paper
    border.width: 3
    border.color: Look.ink
    radius: 0

    Repeater {
        model: menu.rows
        delegate: PopupMenuRow {
            required property int index
            required property string label
            required property string detail
            required property bool ticked
            row: index
            y: 9 + 91 * index
            width: menu.width
            label_text: label
            detail_text: detail
            checked: ticked
            show_checks: menu.show_checks
            onChosen: menu.chosen(index)
        }
    }
    Rectangle {
        objectName: "MenuNotch"
        visible: menu.notch_edge >= 1 && menu.notch_edge <= 3
        color: Look.paper
        x: menu.notch_edge === 1 ? menu.notch_at - 12.5 : (menu.notch_edge === 2 ? -9 : menu.width - 3)
        y: menu.notch_edge === 1 ? -9 : menu.notch_at - 12.5
        width: menu.notch_edge === 1 ? 25 : 12
        height: menu.notch_edge === 1 ? 12 : 25
    }
}
