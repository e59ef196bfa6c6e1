// ChooserBookRow: one book on the chooser's page, row i at (0, 280 + 150 i)
// of the chooser's panel, 1214 x 150: its title and author, and a round
// mark, ink with a paper check while the book belongs to the collection,
// the button grey with "+" while it does not. A tap anywhere on the row
// raises toggled(i); the mark changes when the collection logic writes the
// rows again.
//
//   title    (60, 20, 994, 56): "Noto Serif Italic" 41
//   author   (60, 82, 994, 46): "Noto Serif" 28
//   mark     (1084, 47, 56, 56), radius 28; check 32 at (12, 12) or "+" in
//            "Noto Sans" 40
//   rule     (40, 149, 1134, 1), the muted grey
import QtQuick
import Velmar.Ui
import Velmar.Session

Item {
    id: row

    required property int index
    required property string title
    required property string subtitle
    required property bool marked

    signal toggled(int row)

    objectName: "ChooserRow" + row.index
    x: 0
    y: 280 + 150 * row.index
    width: 1214
    height: 150

    Text {
        objectName: "ChooserRowTitle"
        x: 60; y: 20; width: 994; height: 56
        // Titles and authors are outside data: never read as markup.
        text: row.title
        textFormat: Text.PlainText
        font: Fonts.font("Noto Serif Italic", 41)
        color: Style.ink
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    Text {
        objectName: "ChooserRowAuthor"
        x: 60; y: 82; width: 994; height: 46
        text: row.subtitle
        textFormat: Text.PlainText
        font: Fonts.font("Noto Serif", 28)
        color: Style.ink
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    Rectangle {
        objectName: "ChooserRowMark"
        x: 1084; y: 47; width: 56; height: 56
        radius: 28
        color: row.marked ? Style.ink : (Theme.dark_mode ? "#1E1E1E" : "#E1E1E1")

        Loader {
            active: row.marked
            x: 12; y: 12
            // The check mark.
            sourceComponent: PathGlyph {
                objectName: "ChooserRowCheck"
                width: 32; height: 32
                stroke_color: Style.paper
                stroke_width: 1.9
                path: "M 5,12.6 L 9.8,17.4 L 19,6.6"
            }
        }
        Loader {
            active: !row.marked
            sourceComponent: Text {
                objectName: "ChooserRowPlus"
                width: 56; height: 56
                text: "+"
                textFormat: Text.PlainText
                font: Fonts.font("Noto Sans", 40)
                color: Style.ink
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
    }
    TouchArea {
        objectName: "ChooserRowArea"
        x: 0; y: 0; width: 1214; height: 150
        onClicked: row.toggled(row.index)
    }
    Frame {
        objectName: "ChooserRowRule"
        x: 40; y: 149; width: 1134; height: 1
        color: Style.muted
    }
}
