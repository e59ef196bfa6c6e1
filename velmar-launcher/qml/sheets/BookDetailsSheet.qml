// BookDetailsSheet: one item's details over the whole window, a book's or
// an app's: the place it returns to, a title and a second line, the cover,
// the tabs "Synopsis" and "Details" with their blocks, and one action
// button. It keeps nothing: a tap on the dark frame or the close cross
// raises close, the action button action, a tab tab_chosen with its key;
// what it shows follows `tab` and the rest as its owner writes them.
//
// Its interface, with the frame, the card, the place line, the close cross,
// the cover (fitted whole, while `has_cover`), the title, the second line
// and the action button drawn so far; the cover's frame, the tabs and
// their blocks come with the window's sheets.
//
//   frame (0, 0, 1264, 1680) #4D4D4D; card (25, 25), 1214 x 1630; place
//   (0, 40, 1214, 56); close area (1064, 10, 140, 130); cover (55, 110,
//   285, 377); title (370, 110, 794, 60); second line (370, 180, 794, 50);
//   action (370, 250, 245, 90)
import QtQuick
import Velmar.Ui
import Velmar.Session

Rectangle {
    id: sheet

    property string title: ""
    property string subtitle: ""
    property var cover: undefined
    property bool has_cover: false
    property string place_label: "My Library"
    property string action_label: "Read now"
    property int number: -1
    property var facts: []
    property var fact_values: []
    property string tab: "synopsis"
    property string synopsis: ""
    property string tile_style: "ink"

    signal close()
    signal tab_chosen(string tab)
    signal action()

    x: 0
    y: 0
    width: 1264
    height: 1680
    color: "#4D4D4D"

    TouchArea {
        objectName: "DetailsFrameArea"
        x: 0; y: 0; width: 1264; height: 1680
        onClicked: sheet.close()
    }
    Rectangle {
        objectName: "DetailsCard"
        x: 25; y: 25; width: 1214; height: 1630
        color: Style.paper
        border.width: 1
        border.color: Style.ink

        TouchArea {
            x: 0; y: 0; width: 1214; height: 1630
        }
        Text {
            objectName: "DetailsPlace"
            x: 0; y: 40; width: 1214; height: 56
            text: sheet.place_label
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 29)
            color: Style.ink
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        PathGlyph {
            x: 1118; y: 52; width: 32; height: 32
            view_width: 32; view_height: 32
            fit: PathGlyph.Whole
            stroke_color: Style.ink
            stroke_width: 2
            path: "M 1,1 L 31,31 M 31,1 L 1,31"
        }
        TouchArea {
            objectName: "DetailsCloseArea"
            x: 1064; y: 10; width: 140; height: 130
            onClicked: sheet.close()
        }
        Picture {
            objectName: "DetailsCover"
            visible: sheet.has_cover
            x: 55; y: 110; width: 285; height: 377
            image: sheet.cover
            fill: Picture.Contain
        }
        Text {
            objectName: "DetailsTitle"
            x: 370; y: 110; width: 794; height: 60
            // Titles and authors are outside data: never read as markup.
            text: sheet.title
            textFormat: Text.PlainText
            font: Fonts.font("Noto Serif", 41)
            color: Style.ink
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Text {
            objectName: "DetailsSubtitle"
            x: 370; y: 180; width: 794; height: 50
            text: sheet.subtitle
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 42)
            color: Style.ink
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Rectangle {
            x: 370; y: 250; width: 245; height: 90
            color: Theme.dark_mode ? "#1E1E1E" : "#E1E1E1"

            Text {
                objectName: "DetailsActionLabel"
                x: 0; y: 0; width: 245; height: 90
                text: sheet.action_label
                textFormat: Text.PlainText
                font: Fonts.font("Noto Serif Italic", 36)
                color: Style.ink
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            TouchArea {
                objectName: "DetailsActionArea"
                x: 0; y: 0; width: 245; height: 90
                onClicked: sheet.action()
            }
        }
    }
}
