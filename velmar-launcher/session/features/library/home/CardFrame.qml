// CardFrame: one book's cover in a thin frame, or, for a book without a
// cover, the book glyph centred in the empty frame. The embedding row or
// carousel gives it its place and size. The frame clips: a glyph wider than
// a narrow frame is cut at the frame's edges.
// The glyph reaches the frame's properties by id across its own
// component's edge, a lookup qmllint does not follow.
// qmllint disable unqualified
import QtQuick
import Velmar.Ui
import Velmar.Session

Rectangle {
    id: frame

    property var cover
    property bool has_cover: true
    // true: the cover is stretched over the inner area; false: fitted inside
    // it whole, keeping its proportions, with ground in the margins.
    property bool fill_cover: true

    color: Style.ground
    border.width: 1
    border.color: Style.rule
    radius: 0
    clip: true

    Picture {
        objectName: "CardFrameCover"
        x: 1
        y: 1
        width: frame.width - 2
        height: frame.height - 2
        image: frame.cover
        fill: frame.fill_cover ? Picture.Stretch : Picture.Contain
        smooth: false
        visible: frame.has_cover
    }
    // Made only for a book without a cover: a glyph is a shape with paths
    // to parse and a clip to follow, and most frames show a cover.
    Loader {
        active: !frame.has_cover
        x: (frame.width - frame.height / 2) / 2
        y: frame.height / 4
        sourceComponent: IcBook {
            objectName: "CardFrameGlyph"
            size: frame.height / 2
        }
    }
}
