// CloseBox: the close control of the full-window pages: a transparent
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

    CloseCross {
        x: 35
        y: 35
    }
    TouchArea {
        x: 0
        y: 0
        width: 100
        height: 100
        onClicked: close.clicked()
    }
}
