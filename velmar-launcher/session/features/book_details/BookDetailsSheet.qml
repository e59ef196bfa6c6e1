// BookDetailsSheet: one item's details over the whole window, a book's or
// an app's: the place it returns to (`header`), a title and a second line,
// the cover frame (or, for `glyph` 0 and up, the app's tile), one action
// button, and the tabs "Synopsis" and "Details" with their blocks. It keeps
// nothing: a tap on the dark frame or the close cross raises close, the
// action button action, a tab tab_chosen with its key; what it shows
// follows `tab` and the rest as its owner writes them, so a tap on a tab
// changes nothing until the owner answers.
//
//   frame: the whole window, #4D4D4D; card (25, 25), 1214 x 1630; place
//   (0, 40, 1214, 56); close area (1064, 10, 140, 130); cover or tile
//   (55, 110, 285, 377); title (370, 110, 794, 60); second line (370, 180,
//   794, 50); action (370, 250, 245, 90); tabs from (45, 760), 60 high, 42
//   apart, each as wide as its label; rule (45, 826, 1124, 1); synopsis or
//   facts (45, 870, 1124, 690), fact row i at 90 i, not clipped.
// The loaded and repeated parts reach the sheet by id across their own
// component's edge, a lookup qmllint does not follow.
// qmllint disable unqualified
import QtQuick
import Velmar.Ui
import Velmar.Session

Rectangle {
    id: sheet

    property string title: ""
    property string subtitle: ""
    property var cover: undefined
    property bool has_cover: false
    property string header: "My Library"
    property string action_label: "Read now"
    property int glyph: -1
    property var facts: []
    property var fact_texts: []
    property string tab: "synopsis"
    property string synopsis: ""
    property string tile_style: "ink"

    signal close()
    signal tab_chosen(string tab)
    signal action()

    x: 0
    y: 0
    width: WindowSize.width
    height: 1680
    color: "#4D4D4D"

    TouchArea {
        objectName: "DetailsFrameArea"
        x: 0; y: 0; width: WindowSize.width; height: 1680
        onClicked: sheet.close()
    }
    Frame {
        objectName: "DetailsCard"
        x: 25; y: 25; width: 1214; height: 1630
        color: Style.paper
        frame_width: 1
        frame_color: Style.ink

        TouchArea {
            x: 0; y: 0; width: 1214; height: 1630
        }
        Text {
            objectName: "DetailsPlace"
            x: 0; y: 40; width: 1214; height: 56
            text: sheet.header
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
        // The cover fitted whole into its frame, or the frame's own
        // placeholder; an app shows its tile there instead.
        Loader {
            active: sheet.glyph < 0
            x: 55; y: 110
            sourceComponent: ThumbFrame {
                objectName: "DetailsCoverFrame"
                width: 285; height: 377
                cover: sheet.cover
                has_cover: sheet.has_cover
                fill_cover: false
            }
        }
        Loader {
            active: sheet.glyph >= 0
            x: 55; y: 110
            sourceComponent: AppTile {
                objectName: "DetailsAppTile"
                width: 285; height: 377
                app_kind: sheet.glyph
                tile_style: sheet.tile_style
            }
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
        Row {
            objectName: "DetailsTabs"
            x: 45; y: 760; width: 1214; height: 60
            spacing: 42

            Repeater {
                model: ["Synopsis", "Details"]
                delegate: Item {
                    id: tab_item

                    required property int index
                    required property string modelData
                    readonly property string key: tab_item.index === 0 ? "synopsis" : "details"
                    readonly property bool chosen: tab_item.key === sheet.tab

                    objectName: "DetailsTab" + tab_item.index
                    // As wide as its label, which is wider in bold: the
                    // strip moves when the choice does.
                    width: tab_label.implicitWidth
                    height: 60

                    Text {
                        id: tab_label
                        objectName: "DetailsTabLabel"
                        x: 0; y: 0; width: tab_item.width; height: 60
                        text: tab_item.modelData
                        textFormat: Text.PlainText
                        font: Fonts.font(tab_item.chosen ? "Noto Sans Bold" : "Noto Sans", 32)
                        color: Style.ink
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    TouchArea {
                        objectName: "DetailsTabArea"
                        x: -21; y: -20; width: tab_item.width + 42; height: 100
                        onClicked: sheet.tab_chosen(tab_item.key)
                    }
                    Rectangle {
                        objectName: "DetailsTabUnderline"
                        visible: tab_item.chosen
                        x: -13; y: 60; width: tab_item.width + 26; height: 6
                        color: Style.ink
                    }
                }
            }
        }
        Rectangle {
            objectName: "DetailsRule"
            x: 45; y: 826; width: 1124; height: 1
            color: Style.muted
        }
        Loader {
            active: sheet.tab === "synopsis"
            x: 45; y: 870
            sourceComponent: Text {
                objectName: "DetailsSynopsis"
                width: 1124; height: 690
                // A book's description is outside data: never read as markup.
                text: sheet.synopsis
                textFormat: Text.PlainText
                font: Fonts.font("Noto Serif", 40)
                color: Style.ink
                wrapMode: Text.WordWrap
                elide: Text.ElideRight
            }
        }
        Loader {
            active: sheet.tab === "details"
            x: 45; y: 870
            // The rows follow the labels alone; a missing value is empty.
            // Nothing clips them: an eighth row reaches below the block.
            sourceComponent: Item {
                objectName: "DetailsFacts"
                width: 1124; height: 690

                Repeater {
                    model: sheet.facts
                    delegate: Item {
                        id: fact

                        required property int index
                        required property string modelData

                        objectName: "DetailsFact" + fact.index
                        x: 0; y: 90 * fact.index; width: 1124; height: 90

                        Text {
                            objectName: "DetailsFactLabel"
                            x: 0; y: 0; width: 360; height: 90
                            text: fact.modelData
                            textFormat: Text.PlainText
                            font: Fonts.font("Noto Sans", 30)
                            color: Style.muted
                            verticalAlignment: Text.AlignVCenter
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                        Text {
                            objectName: "DetailsFactValue"
                            x: 380; y: 0; width: 744; height: 90
                            text: fact.index < sheet.fact_texts.length ? String(sheet.fact_texts[fact.index]) : ""
                            textFormat: Text.PlainText
                            font: Fonts.font("Noto Serif", 42)
                            color: Style.ink
                            verticalAlignment: Text.AlignVCenter
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                    }
                }
            }
        }
    }
}
