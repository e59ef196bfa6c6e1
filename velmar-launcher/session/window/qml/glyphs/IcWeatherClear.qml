// IcWeatherClear: clear sky: a sun with eight rays.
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
    path: "M 12 6.8 Q 14.1532 6.8021 15.6746 8.3257 Q 17.196 9.8493 17.195 12.0025 Q 17.194 14.1557 15.6711 15.6778 Q 14.1482 17.2 11.995 17.2 Q 9.8418 17.2 8.3189 15.6778 Q 6.796 14.1557 6.795 12.0025 Q 6.794 9.8493 8.3154 8.3257 Q 9.8368 6.8021 11.99 6.8 Z M 12 1.4 L 12 4 M 12 20 L 12 22.6 M 1.4 12 L 4 12 M 20 12 L 22.6 12 M 4.5 4.5 L 6.3 6.3 M 17.7 17.7 L 19.5 19.5 M 19.5 4.5 L 17.7 6.3 M 6.3 17.7 L 4.5 19.5"
}
