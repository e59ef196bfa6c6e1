// MoveFolderRow: one folder the row can be moved into, 136 high: the folder
// glyph, its location text, "Here now" (ending at x 1123) on the folder the
// row is in, a tap zone over the row and a divider.
import QtQuick
import Velmar.Ui

Rectangle {
    id: row

    property string label: ""
    property bool here: false
    signal chosen()

    width: Look.window_width
    height: 136
    color: Look.paper

    IcFolder { x: 64; y: 40; size: 56 }
    Text {
        objectName: "MoveLabel"
        x: 148; y: 0; width: 752; height: 136
        text: row.label
        textFormat: Text.PlainText
        font: Fonts.font("Noto Serif", 42)
        color: Look.ink
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    Loader {
        active: row.here
        sourceComponent: Text {
            objectName: "HereNowTag"
            readonly property real w: Math.min(implicitWidth, 460)
            x: 1123 - w; y: 0; width: w; height: 136
            text: "Here now"
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 27)
            color: Look.muted
            horizontalAlignment: Text.AlignRight
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
    TouchArea {
        x: 0; y: 0; width: Look.window_width; height: 136
        onClicked: row.chosen()
    }
    Rectangle {
        x: 64; y: 135; width: 1136; height: 1
        color: Look.rule
    }
}
