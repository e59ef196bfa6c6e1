// MenuBox: the session's popup menu: a ground box with a 3-wide ink frame
// at (box_x, box_y), `box_width` wide, listing `rows` in bands of 91 with 9
// free above the first and below the last (18 + 91 x rows high). An entry
// shows its label at the left, its detail right-aligned in grey (at most
// 200 wide) and, in a menu that shows choices (`from_header`), a check
// before the label of the chosen entry; every entry but the first has a
// divider at its top. A tap in an entry's band reports its index through
// `chosen`; the box itself neither closes nor changes. Where the menu meets
// its opener, 25 of its frame are opened, centred at `pointer_x` along one
// edge: 1 top, 2 left, 3 right, any other side none.
//
// A row is a menu entry record: `label`, `detail`, `marked` (the chosen
// entry).
//
// The box is `box_width` wide unless an entry needs more: then it grows to
// the widest entry (its label uncut beside its detail), towards the
// opener's far side, so a menu opened at its right edge grows to the left.
//
// Other names: the same box is the "popup menu" of the list pages, whose
// `show_checks` is `from_header`, `pointer_at` is `pointer_x`, `picked` is
// `chosen`, and whose x, y and width are `box_x`, `box_y` and `box_width`;
// an entry's `checked` is its `marked`.
// The repeated parts reach the component's properties by id across their
// own component's edge, a lookup qmllint does not follow.
// qmllint disable unqualified
import QtQuick
import Velmar.Ui
import Velmar.Session

Frame {
    id: box

    property var rows
    property int pointer_side: 0
    property real pointer_x: 0
    property bool from_header: false
    property real box_width: 0
    property real box_x: 0
    property real box_y: 0

    readonly property int entry_count: entries.count
    // The widest entry's need, kept by the entries themselves.
    property real content_width: 0
    readonly property real shown_width: Math.max(box_width, content_width)

    function measure() {
        let widest = 0;
        for (let i = 0; i < entries.count; ++i) {
            const e = entries.itemAt(i);
            if (e)
                widest = Math.max(widest, e.needed);
        }
        box.content_width = Math.ceil(widest);
    }
    readonly property color detail_color: Look.secondary
    readonly property color divider_color: Look.muted

    signal chosen(int index)

    x: pointer_side === 3 ? box_x + box_width - shown_width : box_x
    y: box_y
    width: shown_width
    height: 18 + 91 * entries.count
    color: Style.ground
    frame_width: 3
    frame_color: Style.ink
    radius: 0

    Repeater {
        id: entries

        model: box.rows
        onItemRemoved: box.measure()

        Item {
            id: entry

            required property int index
            required property string label
            required property string detail
            required property bool marked

            // The detail's column: its natural width, at most 200.
            readonly property real detail_width: Math.min(200, detail_text.implicitWidth)
            readonly property real label_x: box.from_header ? 101 : 45
            readonly property real label_natural: isNaN(label_text.implicitWidth) ? 0 : label_text.implicitWidth
            readonly property real needed: label_x + label_natural + 38 + detail_width
            onNeededChanged: box.measure()
            Component.onCompleted: box.measure()

            objectName: "MenuEntry" + index
            x: 0
            y: 9 + 91 * index
            width: box.width
            height: 91

            Loader {
                active: box.from_header && entry.marked
                sourceComponent: IcCheck {
                    objectName: "MenuCheck" + entry.index
                    x: 45
                    y: 33.5
                    size: 24
                    color: Style.ink
                }
            }
            Text {
                id: label_text

                objectName: "MenuLabel" + entry.index
                x: entry.label_x
                y: 5
                width: Math.max(box.width - entry.label_x - 38 - entry.detail_width, 0)
                height: 91
                text: entry.label
                textFormat: Text.PlainText
                font: Fonts.font("Noto Serif Italic", 36)
                color: Style.ink
                horizontalAlignment: Text.AlignLeft
                verticalAlignment: Text.AlignVCenter
                wrapMode: Text.NoWrap
                elide: Text.ElideRight
            }
            Text {
                id: detail_text

                objectName: "MenuDetail" + entry.index
                x: box.width - 38 - entry.detail_width
                y: 5
                width: entry.detail_width
                height: 91
                text: entry.detail
                textFormat: Text.PlainText
                font: Fonts.font("Noto Serif Italic", 36)
                color: box.detail_color
                horizontalAlignment: Text.AlignRight
                verticalAlignment: Text.AlignVCenter
                wrapMode: Text.NoWrap
                elide: Text.ElideRight
            }
            Loader {
                active: entry.index > 0
                sourceComponent: Frame {
                    objectName: "MenuDivider" + entry.index
                    x: 15
                    y: 0
                    width: box.width - 30
                    height: 1
                    color: box.divider_color
                }
            }
            TouchArea {
                objectName: "MenuTap" + entry.index
                width: box.width
                height: 91
                onClicked: box.chosen(entry.index)
            }
        }
    }
    // The openings of the frame towards the opener.
    Loader {
        active: box.pointer_side === 2
        sourceComponent: Rectangle {
            objectName: "MenuOpeningLeft"
            x: -9
            y: box.pointer_x - 12.5
            width: 12
            height: 25
            color: Style.ground
        }
    }
    Loader {
        active: box.pointer_side === 3
        sourceComponent: Rectangle {
            objectName: "MenuOpeningRight"
            x: box.width - 3
            y: box.pointer_x - 12.5
            width: 12
            height: 25
            color: Style.ground
        }
    }
    Loader {
        active: box.pointer_side === 1
        sourceComponent: Rectangle {
            objectName: "MenuOpeningTop"
            x: box.pointer_x - 12.5
            y: -9
            width: 25
            height: 12
            color: Style.ground
        }
    }
}
