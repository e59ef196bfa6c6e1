// HomeLayoutStep: the setup's choice of Home's layout ("setup-layout"):
// one settings row per label of `choices` at (64, 640 + 104 i), its title
// the label and its value "Chosen" on the row at `chosen_index`, with no
// chevron; a tap on a row raises `chosen` with its label.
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
        delegate: SettingsRow {
            id: row

            required property int index
            required property string modelData

            objectName: "HomeLayoutRow" + row.index
            x: 64; y: 640 + 104 * row.index
            title: row.modelData
            value: row.index === page.chosen_index ? "Chosen" : ""
            chevron: false
            onTapped: page.chosen(row.modelData)
        }
    }
}
