// AnnotMenu: a header button of the annotation list, 64 high and rounded,
// that opens a drop-down: its label, a chevron that points up while its
// menu is open, a light grey fill while `shaded`.
import QtQuick
import Velmar.Ui
import Velmar.Reader

Rectangle {
    id: button

    property string label: ""
    property bool shaded: false
    property bool open: false

    signal clicked()

    readonly property color ink: Appearance.dark_mode ? "#FFFFFF" : "#000000"

    height: 64
    radius: 32
    border.width: 0
    color: button.shaded ? "#FFD8D8D8" : "#00000000"

    Text {
        id: label
        objectName: "AnnotMenuButtonLabel"
        x: 22
        y: (64 - label.height) / 2
        width: button.width - 74
        text: button.label
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 30)
        color: button.ink
        horizontalAlignment: Text.AlignLeft
        wrapMode: Text.NoWrap
        elide: Text.ElideRight
    }
    Loader {
        active: !button.open
        sourceComponent: IcChevronDown {
            objectName: "AnnotMenuChevronDown"
            x: button.width - 48
            y: 15
            size: 34
            color: button.ink
        }
    }
    Loader {
        active: button.open
        sourceComponent: IcChevronUp {
            objectName: "AnnotMenuChevronUp"
            x: button.width - 48
            y: 15
            size: 34
            color: button.ink
        }
    }
    TouchArea {
        x: 0
        y: 0
        width: button.width
        height: 64
        onClicked: button.clicked()
    }
}
