// IcList: a list: three square bullets and three bars.
// A fill icon: the path is filled in `color`, with no stroke and no inset.
import QtQuick
import Velmar.Ui
import Velmar.Reader

PathGlyph {
    property real size: 40
    property color color: Appearance.dark_mode ? "#FFFFFF" : "#000000"

    width: size
    height: size
    fill_color: color
    stroke_width: 0
    path: "M 1.8,5.4 L 5.6,5.4 L 5.6,9.2 L 1.8,9.2 Z M 1.8,12.1 L 5.6,12.1 L 5.6,15.9 L 1.8,15.9 Z M 1.8,18.8 L 5.6,18.8 L 5.6,22.6 L 1.8,22.6 Z M 9.4,5.7 L 22.2,5.7 L 22.2,8.9 L 9.4,8.9 Z M 9.4,12.4 L 22.2,12.4 L 22.2,15.6 L 9.4,15.6 Z M 9.4,19.1 L 22.2,19.1 L 22.2,22.3 L 9.4,22.3 Z"
}
