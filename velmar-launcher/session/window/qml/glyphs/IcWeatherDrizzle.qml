// IcWeatherDrizzle: drizzle: a cloud with two short slanted strokes.
// A weather line glyph: circles and clouds are chains of quadratic curves,
// each at most an eighth of a circle; stroked in the text colour, never
// filled, the stroke 1.9 wide at every size.
import QtQuick
import Velmar.Ui
import Velmar.Session

PathGlyph {
    property real size: 40

    width: size
    height: size
    stroke_color: Style.text_color
    stroke_width: 1.9
    path: "M 7 13.8 Q 5.6331 13.7586 4.6958 12.7627 Q 3.7586 11.7669 3.8 10.4 Q 3.8414 9.0331 4.8373 8.0958 Q 5.8331 7.1586 7.2 7.2 Q 7.7021 5.5332 9.1685 4.5956 Q 10.6348 3.6581 12.3581 3.9016 Q 14.0814 4.1452 15.2305 5.4524 Q 16.3795 6.7597 16.4 8.5 Q 17.3468 8.7185 17.9372 9.4902 Q 18.5276 10.2618 18.491 11.2327 Q 18.4543 12.2036 17.8074 12.9286 Q 17.1605 13.6535 16.2 13.8 Z M 10.4 16.4 L 9.4 19.2 M 15 16.4 L 14 19.2"
}
