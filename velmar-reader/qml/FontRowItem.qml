// FontRowItem: one face of a face list, 92 high: a check mark while
// `selected`, the face's name from x 109 (one line of "Noto Sans" 34, cut
// with an ellipsis 16 short of the row's end), and a touch area over the
// whole row whose click raises picked().
import QtQuick
import Velmar.Ui
import Velmar.Reader

Item {
    id: row

    property string name: ""
    property bool selected: false
    signal picked()

    readonly property color ink: Appearance.dark_mode ? "#FFFFFF" : "#000000"

    x: 2
    height: 92

    Rectangle {
        x: 0; y: 0; width: row.width; height: 92
        color: "transparent"
    }
    PathGlyph {
        objectName: "CheckMark"
        visible: row.selected
        x: 51; y: 37; width: 22; height: 18
        view_width: 22
        view_height: 18
        fit: PathGlyph.Whole
        stroke_color: row.ink
        stroke_width: 2.4
        path: "M 1.5,9 L 8,15.5 L 20.5,2"
    }
    Text {
        objectName: "FaceLabel"
        x: 109; y: (92 - height) / 2; width: row.width - 125; height: implicitHeight
        text: row.name
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 34)
        color: row.ink
        elide: Text.ElideRight
        wrapMode: Text.NoWrap
    }
    TouchArea {
        objectName: "FaceRowArea"
        x: 0; y: 0; width: row.width; height: 92
        onClicked: row.picked()
    }
}
