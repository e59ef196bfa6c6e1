// CoverFrame: the book's cover on the details and statistics pages: a paper
// box with a 1-pixel grey border that shows the cover letterboxed (fitted
// whole, centred, never cropped or stretched, sampled at the nearest pixel)
// or, for a book without one, the book glyph.
import QtQuick
import Velmar.Reader

Rectangle {
    id: frame

    required property WindowModel win
    // The glyph's square and place for a book without a cover.
    property real glyph_size: 188.5
    property real glyph_x: 48.25
    property real glyph_y: 94.25

    color: Appearance.dark_mode ? "#000000" : "#FFFFFF"
    border.width: 1
    border.color: "#808080"
    clip: true

    Loader {
        active: frame.win.has_cover
        sourceComponent: Item {
            objectName: "CoverBox"
            width: frame.width
            height: frame.height

            PictureItem {
                id: picture
                objectName: "CoverPicture"
                readonly property real fit: (picture.picture_width > 0 && picture.picture_height > 0)
                    ? Math.min(frame.width / picture.picture_width, frame.height / picture.picture_height) : 0
                image: frame.win.cover_image
                smooth: false
                width: picture.picture_width * picture.fit
                height: picture.picture_height * picture.fit
                x: (frame.width - picture.width) / 2
                y: (frame.height - picture.height) / 2
            }
        }
    }
    Loader {
        active: !frame.win.has_cover
        sourceComponent: IcBook {
            objectName: "CoverGlyph"
            x: frame.glyph_x
            y: frame.glyph_y
            size: frame.glyph_size
        }
    }
}
