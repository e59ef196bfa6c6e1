// IcWeatherPartlyCloudy: partly cloudy: a small sun with four rays behind a cloud.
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
    path: "M 16 4 Q 17.4076 4.0021 18.4018 4.9985 Q 19.396 5.9949 19.395 7.4025 Q 19.394 8.8101 18.3983 9.805 Q 17.4026 10.8 15.995 10.8 Q 14.5874 10.8 13.5917 9.805 Q 12.596 8.8101 12.595 7.4025 Q 12.594 5.9949 13.5882 4.9985 Q 14.5824 4.0021 15.99 4 Z M 16 0.9 L 16 2.2 M 21.1 7.4 L 19.8 7.4 M 19.6 3.8 L 18.7 4.7 M 19.6 11 L 18.7 10.1 M 6.6 19.4 Q 5.2335 19.3581 4.2966 18.3623 Q 3.3598 17.3666 3.4012 16 Q 3.4426 14.6335 4.438 13.6963 Q 5.4334 12.7591 6.8 12.8 Q 7.4238 11.3231 8.8196 10.5353 Q 10.2155 9.7475 11.8019 9.9767 Q 13.3882 10.2059 14.504 11.3566 Q 15.6198 12.5073 15.8 14.1 Q 16.7468 14.3185 17.3372 15.0902 Q 17.9276 15.8618 17.891 16.8327 Q 17.8543 17.8036 17.2074 18.5286 Q 16.5605 19.2535 15.6 19.4 Z"
}
