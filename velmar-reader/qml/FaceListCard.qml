// FaceListCard: the card both face lists drop down: a 2-wide ink border on
// paper, one FontRowItem and one divider per face of the window's page of
// faces (`face_rows`), and a chevron row under them while more pages exist
// (`face_list_more`). Its height follows the rows: 21 + 92 per row.
//
// A click on face row i raises picked(i), on the chevron row paged(); a tap
// on the card's empty parts goes nowhere.
import QtQuick
import Velmar.Ui
import Velmar.Reader

Rectangle {
    id: card

    required property WindowModel win
    signal picked(int index)
    signal paged()

    readonly property int rows: card.win.face_rows.count
    readonly property int more: card.win.face_list_more ? 1 : 0
    readonly property real row_width: card.width - 4
    readonly property color ink: Appearance.dark_mode ? "#FFFFFF" : "#000000"
    readonly property color paper: Appearance.dark_mode ? "#000000" : "#FFFFFF"

    height: 21 + 92 * (card.rows + card.more)
    color: card.paper
    border.width: 2
    border.color: card.ink
    radius: 0
    clip: true

    TouchArea {
        objectName: "FaceCardArea"
        x: 0; y: 0; width: card.width; height: card.height
    }
    Repeater {
        id: list
        model: card.win.face_rows
        // The row's own `name` input takes the role's value: a delegate that
        // declared the role as a property of its own would hide it.
        delegate: FontRowItem {
            objectName: "FaceRow" + index
            y: 17 + 92 * index
            width: card.row_width
            name: model.name
            selected: model.chosen
            onPicked: card.picked(index)
        }
    }
    Repeater {
        model: card.rows
        delegate: Rectangle {
            required property int index
            objectName: "FaceDivider" + index
            x: 2; y: 17 + 92 * (index + 1); width: card.row_width; height: 1
            color: Look.rule
        }
    }
    Rectangle {
        objectName: "FaceNextRow"
        visible: card.win.face_list_more
        x: 2; y: 17 + 92 * card.rows; width: card.row_width; height: 92
        color: "transparent"

        IcChevronDown {
            objectName: "FaceNextChevron"
            x: (card.row_width - 40) / 2; y: 26; size: 40
            color: card.ink
        }
        TouchArea {
            objectName: "FaceNextArea"
            x: 0; y: 0; width: card.row_width; height: 92
            enabled: card.win.face_list_more
            onClicked: card.paged()
        }
    }
}
