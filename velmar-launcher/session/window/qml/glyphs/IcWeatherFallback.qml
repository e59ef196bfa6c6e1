// IcWeatherFallback: the weather of a day without a drawing of its own: a small sun behind a cloud, three rays.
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
    path: "M 15.4 4.2 Q 16.8076 4.2021 17.8018 5.1985 Q 18.796 6.1949 18.795 7.6025 Q 18.794 9.0101 17.7983 10.005 Q 16.8026 11 15.395 11 Q 13.9874 11 12.9917 10.005 Q 11.996 9.0101 11.995 7.6025 Q 11.994 6.1949 12.9882 5.1985 Q 13.9824 4.2021 15.39 4.2 Z M 15.4 0.9 L 15.4 2 M 20 3.2 L 19.2 4 M 21.4 7.6 L 20.3 7.6 M 8 19.6 Q 6.6749 19.5581 5.7673 18.5916 Q 4.8598 17.6252 4.9012 16.3 Q 4.9426 14.9749 5.9087 14.067 Q 6.8749 13.1591 8.2 13.2 Q 8.8709 11.8966 10.1723 11.2217 Q 11.4737 10.5468 12.9256 10.7494 Q 14.3775 10.952 15.4444 11.9573 Q 16.5114 12.9626 16.8 14.3998 Q 17.8767 14.4417 18.6087 15.2325 Q 19.3407 16.0232 19.2993 17.1 Q 19.2578 18.1767 18.4673 18.9089 Q 17.6768 19.6411 16.6 19.6 Z"
}
