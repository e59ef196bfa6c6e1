// IcCards: a playing card with a diamond pip and the edge of a second card
// behind it. Alone it is black, 48 square, with a stroke of 2, whatever the
// theme; the app tile sets all three.
import QtQuick
import Velmar.Session

Outline {
    size: 48
    stroke_weight: 2
    color: "#000000"
    commands: "M 7 3 L 21 3 L 21 21 L 7 21 Z M 3 6 L 3 21 M 14 7 L 18 12 L 14 17 L 10 12 Z"
}
