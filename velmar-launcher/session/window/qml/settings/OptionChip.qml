// OptionChip: the drop-down choice list of the settings pages. The page
// places its origin at the page origin and gives the frame's place and
// width; the entries stand 94 apart in a frame bordered 2 wide, a check
// mark beside the current one, a line over every entry but the first.
//
// A touch area under the frame covers the whole window, so a tap outside
// the frame reports `dismissed` and reaches nothing beneath the list. The
// list never closes itself: its page drops it in both handlers.
//
// Other names: `x`, `y`, `width`, `rows`, `selected`, `chosen` and
// `dismiss` (some pages' names) are `list_x`, `list_y`, `list_width`,
// `entries`, `current`, `picked` and `dismissed`; the first three would
// clash with the item's own geometry.
// The entries reach the list's members by id across their own component's
// edge, a lookup qmllint does not follow.
// qmllint disable unqualified
import QtQuick
import Velmar.Ui
import Velmar.Session

Item {
    id: list

    property real list_x: 0
    property real list_y: 0
    property real list_width: 390
    property var entries: []
    property int current: -1

    signal picked(int index)
    signal dismissed()

    readonly property int entry_count: entries ? entries.length : 0

    x: 0
    y: 0
    width: WindowSize.width
    height: 1680

    TouchArea {
        objectName: "ChipCatch"
        x: 0
        y: 0
        width: WindowSize.width
        height: 1680
        onClicked: list.dismissed()
    }
    Frame {
        objectName: "ChipFrame"
        x: list.list_x
        y: list.list_y
        width: list.list_width
        height: list.entry_count * 94
        radius: 0
        color: Style.ground
        frame_width: 2
        frame_color: Style.ink

        Repeater {
            model: list.entries
            Item {
                id: entry

                required property int index
                required property string modelData

                objectName: "ChipEntry" + index
                x: 0
                y: index * 94
                width: list.list_width
                height: 94

                Text {
                    objectName: "ChipText" + entry.index
                    x: 62
                    y: 0
                    width: Math.max(0, list.list_width - 78)
                    height: 94
                    text: entry.modelData
                    textFormat: Text.PlainText
                    font: Fonts.font("Noto Sans", 36)
                    color: Style.ink
                    verticalAlignment: Text.AlignVCenter
                    wrapMode: Text.NoWrap
                    elide: Text.ElideRight
                }
                Loader {
                    active: entry.index === list.current
                    sourceComponent: IcCheck {
                        objectName: "ChipCheck"
                        x: 16
                        y: 32
                        size: 30
                        color: Style.ink
                    }
                }
                Loader {
                    active: entry.index > 0
                    sourceComponent: Frame {
                        objectName: "ChipLine" + entry.index
                        x: 0
                        y: 0
                        width: list.list_width
                        height: 1
                        color: Style.rule
                    }
                }
                TouchArea {
                    objectName: "ChipTouch" + entry.index
                    x: 0
                    y: 0
                    width: list.list_width
                    height: 94
                    onClicked: list.picked(entry.index)
                }
            }
        }
    }
}
