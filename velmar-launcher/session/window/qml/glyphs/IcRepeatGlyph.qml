// IcRepeatGlyph: a bar chart as a glyph, one filled bar per entry of
// `model` (fractions of the plot height), standing on one base line. Seven
// entries fill the plot; an eighth and later ones lie past its right edge.
// The conditional and repeated parts reach the component's properties by
// id across their own component's edge, a lookup qmllint does not follow.
// qmllint disable unqualified
import QtQuick
import Velmar.Session

Item {
    id: glyph

    property var model: []
    property real size: 40
    property color color: Style.ink
    // The plot's width and height: the glyph less a margin of 1.4 grid
    // units (of 24) on each side.
    readonly property real margin: size * 1.4 / 24
    readonly property real inner: size - 2 * margin

    width: size
    height: size

    Repeater {
        model: glyph.model

        Rectangle {
            required property int index
            required property var modelData
            // A bar is never lower than the stroke of a line glyph, so an
            // empty day still shows; a value that is not a number is empty.
            readonly property real value: Number(modelData)
            readonly property real bar_height: (isNaN(value) || value * glyph.inner < 1.9) ? 1.9 : value * glyph.inner

            objectName: "Bar" + index
            x: glyph.margin + index * glyph.inner / 7
            y: glyph.size - glyph.margin - bar_height
            // Five sevenths of a column: equal gaps between seven bars.
            width: glyph.inner * 5 / 49
            height: bar_height
            color: glyph.color
        }
    }
}
