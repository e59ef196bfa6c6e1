// ShelfRow: a text-only row of the books pages: a group of the library
// (an author, a series, a collection with its number of books) or an entry
// of a catalogue. Its title in serif italic, an optional second line, the
// right-hand text, and, while `has_menu`, the three dots with a strip of
// their own: a tap from x 993 on asks for the row's menu (`menu_tapped`),
// a tap anywhere else opens the row (`tapped`). A rule stands above every
// row but the page's first.
//
//   title   (97, 32), (1046 - right_width) x 56, "Noto Serif Italic" 41
//   second  (97, 76), same width x 44, "Noto Serif" 28, while not empty
//   right   ends at 1071 with the dots, 1123 without; right_width x 48
//   dots    (1091, (height - 6) / 2)
//   rule    (67, 0), 1076 x 1, the rule grey
//
// Where another page names the flag `shows_menu`, it is `has_menu` here.
// The conditional parts reach the component's properties by id across
// their own component's edge, a lookup qmllint does not follow.
// qmllint disable unqualified
import QtQuick
import Velmar.Ui
import Velmar.Session

Rectangle {
    id: row

    property string title: ""
    property string subtitle: ""
    property string progress: ""
    property bool is_first: false
    property bool has_menu: false
    property real right_width: 300

    readonly property real right_x: (row.has_menu ? 1071 : 1123) - row.right_width

    signal tapped()
    signal menu_tapped()

    color: Style.ground

    Text {
        objectName: "ShelfRowTitle"
        x: 97; y: 32; width: 1046 - row.right_width; height: 56
        text: row.title
        textFormat: Text.PlainText
        font: Fonts.font("Noto Serif Italic", 41)
        color: Style.ink
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    Loader {
        active: row.subtitle !== ""
        x: 97; y: 76
        sourceComponent: Text {
            objectName: "ShelfRowSubtitle"
            width: 1046 - row.right_width; height: 44
            text: row.subtitle
            textFormat: Text.PlainText
            font: Fonts.font("Noto Serif", 28)
            color: Style.ink
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
    Text {
        objectName: "ShelfRowRight"
        x: row.right_x; y: 38; width: row.right_width; height: 48
        text: row.progress
        textFormat: Text.PlainText
        font: Fonts.font("Noto Serif", 32)
        color: Style.ink
        horizontalAlignment: Text.AlignRight
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    TouchArea {
        objectName: "ShelfRowOpen"
        x: 0; y: 0; width: row.has_menu ? 993 : WindowSize.width; height: row.height
        onClicked: row.tapped()
    }
    Loader {
        active: row.has_menu
        x: 1091; y: (row.height - 6) * 0.5
        sourceComponent: TintedList {
            objectName: "ShelfRowDots"
            tint: Style.ink
        }
    }
    Loader {
        active: row.has_menu
        x: 993; y: 0
        sourceComponent: TouchArea {
            objectName: "ShelfRowMenu"
            width: 271; height: row.height
            onClicked: row.menu_tapped()
        }
    }
    Loader {
        active: !row.is_first
        x: 67; y: 0
        sourceComponent: Rectangle {
            objectName: "ShelfRowRule"
            width: 1076; height: 1
            color: Style.muted
        }
    }
}
