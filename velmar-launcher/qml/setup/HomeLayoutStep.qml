// HomeLayoutStep: the setup's choice of Home's layout ("setup-layout"):
// one row per label of `choices` at (64, 640 + 104 i), 1136 x 104, the
// label in "Noto Sans" 42 and "Chosen" at the right end of the row at
// `chosen_index` ("Noto Sans" 36), a rule at each row's foot; a tap on a
// row raises `chosen` with its label.
pragma ComponentBehavior: Bound
import QtQuick
import Velmar.Ui
import Velmar.Session

SetupStep {
    id: page

    property var choices: []
    property int chosen_index: -1

    signal chosen(string label)

    title: "Home layout"
    blocks: [
        { y: 430, lines: ["How Home shows the books you are reading. Standard",
                          "shows a row; the carousels show one large cover",
                          "with the others either side of it."] }
    ]

    Repeater {
        model: page.choices
        delegate: Item {
            id: row

            required property int index
            required property string modelData

            objectName: "HomeLayoutRow" + row.index
            x: 64; y: 640 + 104 * row.index; width: 1136; height: 104

            Text {
                x: 0; y: 0; width: 800; height: 104
                text: row.modelData
                textFormat: Text.PlainText
                font: Fonts.font("Noto Sans", 42)
                color: Style.ink
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
            }
            Text {
                x: 800; y: 0; width: 336; height: 104
                text: row.index === page.chosen_index ? "Chosen" : ""
                textFormat: Text.PlainText
                font: Fonts.font("Noto Sans", 36)
                color: Style.ink
                horizontalAlignment: Text.AlignRight
                verticalAlignment: Text.AlignVCenter
            }
            Rectangle {
                x: 0; y: 103; width: 1136; height: 1
                color: Style.rule
            }
            TouchArea {
                x: 0; y: 0; width: 1136; height: 104
                onClicked: page.chosen(row.modelData)
            }
        }
    }
}
