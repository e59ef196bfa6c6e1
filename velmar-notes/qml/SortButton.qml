// SortButton: the list's sort control at (67, 231): "Sort: " and the order
// in italic, a chevron 43 px past the text, 124 high and w + 97 wide (w the
// text's own width). While its menu is open it is inverted (ink block,
// paper text) and the chevron points up. A tap only reports `pressed`: the
// app opens the menu and says so through `open`.
import QtQuick
import Velmar.Ui

Rectangle {
    id: b
    property string label: ""
    property string value: ""
    property bool open: false
    readonly property real text_width: caption.implicitWidth
    signal pressed()

    width: b.text_width + 97
    height: 124
    color: b.open ? Look.ink : "transparent"

    Text {
        id: caption
        objectName: "SortText"
        x: 25; y: 39; width: b.text_width; height: 52
        text: b.label + ": " + b.value
        textFormat: Text.PlainText
        font: Fonts.font("Noto Serif Italic", 36)
        color: b.open ? Look.paper : Look.ink
        wrapMode: Text.NoWrap
    }
    Loader {
        active: !b.open
        x: b.text_width + 43; y: 43
        sourceComponent: IcChevronDown { objectName: "SortChevronDown"; size: 40; color: Look.ink }
    }
    Loader {
        active: b.open
        x: b.text_width + 43; y: 43
        sourceComponent: IcChevronUp { objectName: "SortChevronUp"; size: 40; color: Look.paper }
    }
    TouchArea {
        objectName: "SortArea"
        x: 0; y: 0; width: b.width; height: 124
        onClicked: b.pressed()
    }
}
