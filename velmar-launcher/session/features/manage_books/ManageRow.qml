// ManageRow: one entry of the manage-books list: its kind (folder, book or
// any other file), its name, a grey detail ending at x 863, a pencil and a
// waste bin, over a rule. Three tap areas share no pixel: the entry
// (x 0 to 879), the pencil (879 to 1011), the bin (1011 to 1143); nothing
// past 1143. The list adds the row's index when it forwards them.
//
//   icon    (64, (H - 56) / 2), 56: folder over book over document
//   name    (148, 42), 431 x 52, "Noto Sans" 42
//   detail  ends at 863, its natural width up to 460, y 42 x 52, 27, grey
//   pencil  (919, (H - 52) / 2), 52     bin (1051, (H - 52) / 2), 52
//   rule    (64, H - 1), 1136 x 1, the rule grey
// The conditional parts reach the component's properties by id across
// their own component's edge, a lookup qmllint does not follow.
// qmllint disable unqualified
import QtQuick
import Velmar.Ui
import Velmar.Session

Rectangle {
    id: manage_row

    // The entry shown (name, detail, book, folder): the list's model entry
    // itself, so the row follows a change of it.
    property var row: null

    readonly property string name: manage_row.field("name")
    readonly property string detail: manage_row.field("detail")
    readonly property bool book: manage_row.row ? manage_row.row.book === true : false
    readonly property bool folder: manage_row.row ? manage_row.row.folder === true : false

    readonly property real detail_width: isNaN(detail_text.implicitWidth) ? 460 : Math.min(detail_text.implicitWidth, 460)

    function field(key) {
        const r = manage_row.row;
        return r && r[key] !== undefined && r[key] !== null ? String(r[key]) : "";
    }

    signal tapped()
    signal pencil_tapped()
    signal bin_tapped()

    width: WindowSize.width
    height: 136
    color: Style.ground

    Item {
        objectName: "ManageRowIcon"
        x: 64; y: (manage_row.height - 56) / 2; width: 56; height: 56

        Loader {
            active: manage_row.folder
            sourceComponent: IcFolder { objectName: "ManageRowFolder"; size: 56; color: Style.ink }
        }
        Loader {
            active: !manage_row.folder && manage_row.book
            sourceComponent: IcBook { objectName: "ManageRowBook"; size: 56; color: Style.ink }
        }
        Loader {
            active: !manage_row.folder && !manage_row.book
            sourceComponent: IcDocument { objectName: "ManageRowDocument"; size: 56; color: Style.ink }
        }
    }
    Text {
        objectName: "ManageRowName"
        x: 148; y: 42; width: 431; height: 52
        text: manage_row.name
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 42)
        color: Style.ink
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    Text {
        id: detail_text

        objectName: "ManageRowDetail"
        x: 863 - manage_row.detail_width; y: 42; width: manage_row.detail_width; height: 52
        text: manage_row.detail
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 27)
        color: Style.muted
        horizontalAlignment: Text.AlignRight
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    TouchArea {
        objectName: "ManageRowOpen"
        x: 0; y: 0; width: 879; height: manage_row.height
        onClicked: manage_row.tapped()
    }
    Outline {
        objectName: "ManageRowPencil"
        x: 919; y: (manage_row.height - 52) / 2
        size: 52
        color: Style.ink
        commands: "M 4.2 19.8 L 5.4 15.6 L 15.6 5.4 L 18.6 8.4 L 8.4 18.6 Z M 13.4 7.6 L 16.4 10.6 M 5.4 15.6 L 8.4 18.6"
    }
    TouchArea {
        objectName: "ManageRowPencilArea"
        x: 879; y: 0; width: 132; height: manage_row.height
        onClicked: manage_row.pencil_tapped()
    }
    Outline {
        objectName: "ManageRowBin"
        x: 1051; y: (manage_row.height - 52) / 2
        size: 52
        color: Style.ink
        commands: "M 4.6 6.6 L 19.4 6.6 M 9.2 6.6 L 9.2 4.2 L 14.8 4.2 L 14.8 6.6 M 6.6 6.6 L 7.6 20.2 L 16.4 20.2 L 17.4 6.6 M 10.4 9.8 L 10.4 17 M 13.6 9.8 L 13.6 17"
    }
    TouchArea {
        objectName: "ManageRowBinArea"
        x: 1011; y: 0; width: 132; height: manage_row.height
        onClicked: manage_row.bin_tapped()
    }
    Rectangle {
        objectName: "ManageRowRule"
        x: 64; y: manage_row.height - 1; width: 1136; height: 1
        color: Style.rule
    }
}
