// CellView: one cell of the sudoku grid, drawn from its row of the window's
// `cells` list. The root sits at the window's origin with no size, so the
// row's rectangles are window coordinates.
//
//   face    (cell_x, cell_y, cell_width, cell_height), 1-pixel ink border;
//           paper with ink digits, or ink with paper digits while selected
//   digit   the whole face: "Noto Sans Bold" 64 for a given, "Noto Serif"
//           64 for an entry; none while `text` is empty
//   wrong   a 5-pixel ink frame at (4, 4, w - 8, h - 8), transparent inside
//           (on a selected cell it is the face's colour: the face says it)
//   marks   digit d in "Noto Sans" 24, centred in the third of the face at
//           column (d - 1) mod 3, row (d - 1) div 3, while marks[d - 1]
//   touch   (touch_x, touch_y, touch_width, touch_height), which the app
//           widens for the border cells: tapped(index)
//
// A digit and marks may show together; the app's row decides what is set.
// The face's rectangle is named cell_* (not x, width...) because those
// names are every item's own.
import QtQuick
import Velmar.Ui

Item {
    id: cell

    // One row of the window's `cells` (its fields are the roles).
    required property int index
    required property var model
    readonly property real cell_x: cell.model.x
    readonly property real cell_y: cell.model.y
    readonly property real cell_width: cell.model.width
    readonly property real cell_height: cell.model.height
    readonly property real touch_x: cell.model.touch_x
    readonly property real touch_y: cell.model.touch_y
    readonly property real touch_width: cell.model.touch_width
    readonly property real touch_height: cell.model.touch_height
    readonly property string text: cell.model.text
    readonly property bool given: cell.model.given
    readonly property var marks: cell.model.marks
    readonly property bool selected: cell.model.selected
    readonly property bool wrong: cell.model.wrong

    signal tapped(int index)

    readonly property color content: cell.selected ? Look.paper : Look.ink

    x: 0
    y: 0
    width: 0
    height: 0

    Rectangle {
        id: face
        objectName: "cell_" + cell.index + "_face"
        x: cell.cell_x; y: cell.cell_y; width: cell.cell_width; height: cell.cell_height
        color: cell.selected ? Look.ink : Look.paper
        border.width: 1
        border.color: Look.ink

        Loader {
            active: cell.text !== "" && cell.given
            sourceComponent: Text {
                objectName: "cell_" + cell.index + "_given"
                width: face.width; height: face.height
                text: cell.text
                textFormat: Text.PlainText
                font: Fonts.font("Noto Sans Bold", 64)
                color: cell.content
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        Loader {
            active: cell.text !== "" && !cell.given
            sourceComponent: Text {
                objectName: "cell_" + cell.index + "_entry"
                width: face.width; height: face.height
                text: cell.text
                textFormat: Text.PlainText
                font: Fonts.font("Noto Serif", 64)
                color: cell.content
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        Loader {
            active: cell.wrong
            x: 4; y: 4
            sourceComponent: Rectangle {
                objectName: "cell_" + cell.index + "_wrong"
                width: face.width - 8; height: face.height - 8
                color: "transparent"
                border.width: 5
                border.color: Look.ink
            }
        }
        Repeater {
            model: 9
            Loader {
                id: mark
                required property int index
                active: !!cell.marks && !!cell.marks[mark.index]
                x: (mark.index % 3) * face.width / 3
                y: Math.floor(mark.index / 3) * face.height / 3
                sourceComponent: Text {
                    objectName: "cell_" + cell.index + "_mark_" + (mark.index + 1)
                    width: face.width / 3; height: face.height / 3
                    text: String(mark.index + 1)
                    textFormat: Text.PlainText
                    font: Fonts.font("Noto Sans", 24)
                    color: cell.content
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
        }
    }
    TouchArea {
        objectName: "cell_" + cell.index + "_touch"
        x: cell.touch_x; y: cell.touch_y; width: cell.touch_width; height: cell.touch_height
        onClicked: cell.tapped(cell.index)
    }
}
