// IcBook: a closed book (cover, spine and three text lines), the placeholder
// of a cover frame without a picture, the Home card's book mark and the app
// tile of an app without a glyph of its own. A heavier `stroke_weight`
// draws thicker lines and, the fit keeping the stroke inside, a slightly
// smaller book in the same square.
import QtQuick
import Velmar.Session

Outline {
    commands: "M 4.5 3.5 L 19.5 3.5 L 19.5 20.5 L 4.5 20.5 Z M 8.2 3.5 L 8.2 20.5 M 10.8 8.4 L 16.6 8.4 M 10.8 12 L 16.6 12 M 10.8 15.6 L 14.4 15.6"
}
