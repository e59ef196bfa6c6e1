// RotateRow: the rotation sheet's row without a glyph of its own ("Auto
// rotate"): an empty icon box, the choice disc while `current`, the label
// in "Noto Sans" 35 and a touch area over the row whose click raises
// tapped().
import QtQuick
import Velmar.Ui
import Velmar.Reader

Rectangle {
    id: row

    property string text: ""
    property bool current: false
    signal tapped()

    color: "transparent"

    Rectangle {
        x: 25.5; y: (row.height - 55) / 2; width: 55; height: 55
        color: "transparent"
    }
    Loader {
        objectName: "AutoMarkSlot"
        active: row.current
        x: 13; y: (row.height - 80) / 2
        sourceComponent: ChoiceDisc { objectName: "AutoMark" }
    }
    Text {
        objectName: "AutoLabel"
        x: 137; y: (row.height - height) / 2; width: row.width - 149; height: implicitHeight
        text: row.text
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 35)
        color: Appearance.dark_mode ? "#FFFFFF" : "#000000"
        elide: Text.ElideRight
        wrapMode: Text.NoWrap
    }
    TouchArea {
        objectName: "AutoArea"
        x: 0; y: 0; width: row.width; height: row.height
        onClicked: row.tapped()
    }
}
