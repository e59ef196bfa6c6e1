// ThumbFrame: a book's cover in a 1-wide grey frame on the page colour, or,
// for a book without a picture, the book glyph centred in the empty frame.
// The embedding row or cell gives it its place and size.
//
//   frame    the whole box, border #AAAAAA (#5A5A5A dark)
//   picture  (1, 1), (width - 2) x (height - 2), while `has_cover`;
//            stretched (`fill_cover`) or fitted whole, nearest-pixel scaled
//   glyph    IcBook, side height / 2, centred, while not `has_cover`
//
// Where a page names the fit `fill`, it is `fill_cover` here, as on Home's
// cover frame, so the two frames' users read alike.
// The conditional parts reach the component's properties by id across
// their own component's edge, a lookup qmllint does not follow.
// qmllint disable unqualified
import QtQuick
import Velmar.Ui
import Velmar.Session

Frame {
    id: frame

    property var cover
    property bool has_cover: true
    property bool fill_cover: true

    color: Style.ground
    frame_width: 1
    frame_color: Theme.dark_mode ? "#5A5A5A" : "#AAAAAA"
    radius: 0

    // Cuts what it holds inside the frame line.
    Item {
        x: 1
        y: 1
        width: Math.max(0, frame.width - 2)
        height: Math.max(0, frame.height - 2)
        clip: true

        Loader {
            active: frame.has_cover
            sourceComponent: Picture {
                objectName: "ThumbCover"
                width: frame.width - 2
                height: frame.height - 2
                image: frame.cover
                fill: frame.fill_cover ? Picture.Stretch : Picture.Contain
                // Covers are small: the nearest pixel keeps e-ink edges hard.
                smooth: false
            }
        }
        Loader {
            active: !frame.has_cover
            // The glyph's box in the frame, moved by the cut's 1.
            x: (frame.width - frame.height * 0.5) * 0.5 - 1
            y: frame.height * 0.25 - 1
            sourceComponent: IcBook {
                objectName: "ThumbGlyph"
                size: frame.height * 0.5
                color: Style.ink
            }
        }
    }
}
