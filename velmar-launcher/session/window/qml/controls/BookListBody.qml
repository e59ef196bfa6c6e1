// BookListBody: a strip of tappable labels, one of them the current one
// (drawn bold and underlined): the library's groupings, the apps page's
// categories. Label i stands at x = positions[i] (0 when the list is
// shorter), y 132, and is as wide as its text; a tap anywhere in the
// 140-high band around it (35 above and below the 70-high text, 21 past
// either end) reports its index. A label whose text is empty draws nothing
// and takes no tap. The strip never changes `current` itself.
// The repeated parts reach the component's properties by id across their
// own component's edge, a lookup qmllint does not follow.
// qmllint disable unqualified
import QtQuick
import Velmar.Ui
import Velmar.Session

Item {
    id: strip

    property var positions: []
    property var labels: []
    property int current: 0

    signal label_tapped(int index)

    Repeater {
        model: strip.labels

        Item {
            id: label

            required property int index
            required property var modelData

            readonly property string text: modelData === undefined || modelData === null ? "" : String(modelData)
            // Numbers are matched within a millionth, as every numeric
            // condition of the session's widgets is.
            readonly property bool is_current: Math.abs(index - strip.current) < 0.000001
            readonly property real edge: {
                const p = strip.positions;
                const v = p && index < p.length ? Number(p[index]) : 0;
                return isNaN(v) ? 0 : v;
            }
            // The wider of the text's least and natural widths.
            readonly property real text_width: Math.max(caption.implicitWidth, caption.contentWidth)

            objectName: "Label" + index
            x: edge
            y: 132
            width: text_width
            height: 70
            visible: text !== ""

            Text {
                id: caption

                objectName: "LabelText" + label.index
                width: label.text_width
                height: 70
                text: label.text
                textFormat: Text.PlainText
                font: Fonts.font(label.is_current ? "Noto Sans Bold" : "Noto Sans", 32)
                color: Style.ink
                horizontalAlignment: Text.AlignLeft
                verticalAlignment: Text.AlignVCenter
                wrapMode: Text.NoWrap
            }
            Loader {
                active: label.is_current && label.text !== ""
                sourceComponent: Rectangle {
                    objectName: "Underline" + label.index
                    x: -13
                    y: 72
                    width: label.text_width + 26
                    height: 6
                    color: Style.ink
                }
            }
            Loader {
                active: label.text !== ""
                sourceComponent: TouchArea {
                    objectName: "LabelTap" + label.index
                    x: -21
                    y: -35
                    width: label.text_width + 42
                    height: 140
                    onClicked: strip.label_tapped(label.index)
                }
            }
        }
    }
}
