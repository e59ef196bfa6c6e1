// IcWeatherOvercast: overcast: one large cloud.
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
    path: "M 5.4 18.4 Q 3.7849 18.3375 2.6869 17.1513 Q 1.5889 15.9652 1.651 14.35 Q 1.7131 12.7349 2.899 11.6366 Q 4.0848 10.5383 5.7 10.6 Q 6.4407 8.8967 8.0621 7.9912 Q 9.6834 7.0857 11.5218 7.3484 Q 13.3602 7.6111 14.6631 8.9344 Q 15.966 10.2577 16.2 12.0999 Q 17.3405 12.3383 18.0608 13.2539 Q 18.7811 14.1696 18.7441 15.334 Q 18.7072 16.4984 17.9302 17.3665 Q 17.1533 18.2346 16 18.4 Z"
}
