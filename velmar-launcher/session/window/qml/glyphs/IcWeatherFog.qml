// IcWeatherFog: fog: a cloud with two level lines under it.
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
    path: "M 7 13.4 Q 5.6335 13.3581 4.6966 12.3623 Q 3.7598 11.3666 3.8012 10 Q 3.8426 8.6335 4.838 7.6963 Q 5.8334 6.7591 7.2 6.8 Q 7.7021 5.1332 9.1685 4.1956 Q 10.6348 3.2581 12.3581 3.5016 Q 14.0814 3.7452 15.2305 5.0524 Q 16.3795 6.3597 16.4 8.1 Q 17.3468 8.3185 17.9372 9.0902 Q 18.5276 9.8618 18.491 10.8327 Q 18.4543 11.8036 17.8074 12.5286 Q 17.1605 13.2535 16.2 13.4 Z M 4.4 17 L 19.6 17 M 6.4 20.4 L 17.6 20.4"
}
