// CloseCross: the close control of the full-window pages: a transparent
// 100 x 100 square holding a 30 x 30 cross (two 2-pixel ink strokes) at
// (35, 35), with a touch area over the whole square that raises `clicked`.
import QtQuick
import Velmar.Ui
import Velmar.Reader

Item {
    id: close

    signal clicked()

    width: 100
    height: 100

    PathGlyph {
        x: 35
        y: 35
        width: 30
        height: 30
        view_width: 30
        view_height: 30
        inset: false
        path: "M 1,1 L 29,29 M 29,1 L 1,29"
        stroke_color: Appearance.dark_mode ? "#FFFFFF" : "#000000"
        stroke_width: 2
    }
    TouchArea {
        x: 0
        y: 0
        width: 100
        height: 100
        onClicked: close.clicked()
    }
}
