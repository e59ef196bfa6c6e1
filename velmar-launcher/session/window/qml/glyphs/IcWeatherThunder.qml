// IcWeatherThunder: thunderstorm: a smaller cloud above a lightning bolt, the bolt an outline.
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
    path: "M 7 12.2 Q 5.7578 12.1581 4.9088 11.2502 Q 4.0599 10.3423 4.1013 9.1 Q 4.1427 7.8578 5.0502 7.0085 Q 5.9577 6.1591 7.2 6.2 Q 7.6803 4.6569 9.0448 3.7915 Q 10.4093 2.9262 12.0095 3.1495 Q 13.6098 3.3729 14.6852 4.5788 Q 15.7606 5.7847 15.8 7.4 Q 16.5925 7.6648 17.0664 8.3527 Q 17.5404 9.0406 17.5056 9.8753 Q 17.4708 10.7099 16.9413 11.356 Q 16.4117 12.002 15.6001 12.2 Z M 13.4 13.6 L 9.4 18.8 L 12 18.8 L 10.6 22.2 L 15 16.8 L 12.4 16.8 Z"
}
