// CollectionChooserSheet: picks the books of a collection, one page of rows
// at a time, over the whole window while `chooser_collection` names the
// collection. A tap on a row adds its book or takes it out, the chevrons
// ask for the page before or after, "Save" stores the members, "Cancel"
// or a tap on the grey frame leaves. The sheet changes nothing itself: the
// collection logic answers each tap by writing the rows, the page or an
// empty `chooser_collection`, and a failed save by `chooser_message`.
//
// Its members under the other names of the same sheet: cancel (close),
// paged (go_to_page, set_page), done (save), book_toggled (toggle);
// collection (heading), message (subtitle).
//
// In the window's logical pixels (the panel's children relative to it):
//   frame      the whole window, grey 77 in both modes; a tap cancels
//   panel      (25, 25), 1214 x 1630: paper, 1-pixel ink border, square
//   title      (0, 40, 1214, 56): the collection, "Noto Sans" 29, centred
//   heading    (55, 165, 814, 70): "Add books to collection", "Noto Serif" 60
//   page       (1159 - w, 180, w, 50), w = min(measured width, 320):
//              "Page n of m", "Noto Serif Italic" 36, right-aligned
//   rule       (40, 245, 1134, 1), the muted grey
//   rows       row i: (0, 280 + 150 i), 1214 x 150 (ChooserBookRow)
//   message    (60, 1480, 520, 60): "Noto Serif" 42, centred vertically
//   Cancel     (754, 1470, 210, 90) and Save (984, 1470, 210, 90): the
//              button grey (225, 30 in dark mode), "Noto Serif Italic" 36
//   previous   while page > 0: chevron 60 at (40, 1335), tap area
//              (0, 1290, 150, 150) asking for page - 1
//   next       while page < page_count - 1: chevron 60 at (170, 1335), tap
//              area (150, 1290, 150, 150) asking for page + 1
// Every text is one line, elided at its end.
import QtQuick
import Velmar.Ui
import Velmar.Session

Rectangle {
    id: sheet

    required property WindowModel win

    readonly property string collection: sheet.win.chooser_collection
    readonly property string message: sheet.win.chooser_message
    readonly property int page: sheet.win.chooser_page
    readonly property int page_count: sheet.win.chooser_page_count
    readonly property color button_fill: Theme.dark_mode ? "#1E1E1E" : "#E1E1E1"
    // The page text's own width, at most 320 (not a number counts as 320).
    readonly property real page_text_width: isNaN(page_text.implicitWidth) ? 320
                                                                            : Math.min(page_text.implicitWidth, 320)

    signal cancel()
    signal paged(int page)
    signal done()
    signal book_toggled(int row)
    onCancel: sheet.win.raise.close_collection_editor()
    onPaged: (page) => sheet.win.raise.chooser_paged(page)
    onDone: sheet.win.raise.chooser_done()
    onBook_toggled: (row) => sheet.win.raise.chooser_book_toggled(row)

    x: 0
    y: 0
    width: WindowSize.width
    height: 1680
    color: "#4D4D4D"

    TouchArea {
        objectName: "ChooserFrameArea"
        x: 0; y: 0; width: WindowSize.width; height: 1680
        onClicked: sheet.cancel()
    }
    Frame {
        id: panel
        objectName: "ChooserPanel"
        x: 25; y: 25; width: 1214; height: 1630
        color: Style.paper
        frame_width: 1
        frame_color: Style.ink

        // Taps on the panel outside its controls stop here.
        TouchArea {
            objectName: "ChooserPanelArea"
            x: 0; y: 0; width: 1214; height: 1630
        }
        Text {
            objectName: "ChooserTitle"
            x: 0; y: 40; width: 1214; height: 56
            // A collection's name is the user's: never read as markup.
            text: sheet.collection
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 29)
            color: Style.ink
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Text {
            objectName: "ChooserHeading"
            x: 55; y: 165; width: 814; height: 70
            text: "Add books to collection"
            textFormat: Text.PlainText
            font: Fonts.font("Noto Serif", 60)
            color: Style.ink
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Text {
            id: page_text
            objectName: "ChooserPageText"
            x: 1159 - sheet.page_text_width; y: 180; width: sheet.page_text_width; height: 50
            text: "Page " + (sheet.page + 1) + " of " + sheet.page_count
            textFormat: Text.PlainText
            font: Fonts.font("Noto Serif Italic", 36)
            color: Style.ink
            horizontalAlignment: Text.AlignRight
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Rectangle {
            objectName: "ChooserRule"
            x: 40; y: 245; width: 1134; height: 1
            color: Style.muted
        }
        Repeater {
            objectName: "ChooserRows"
            model: sheet.win.chooser_rows
            delegate: ChooserBookRow {}
            onItemAdded: (index, item) => item.toggled.connect(sheet.book_toggled)
        }
        Text {
            objectName: "ChooserMessage"
            x: 60; y: 1480; width: 520; height: 60
            text: sheet.message
            textFormat: Text.PlainText
            font: Fonts.font("Noto Serif", 42)
            color: Style.ink
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Rectangle {
            objectName: "ChooserCancel"
            x: 754; y: 1470; width: 210; height: 90
            color: sheet.button_fill

            Text {
                x: 0; y: 0; width: 210; height: 90
                text: "Cancel"
                textFormat: Text.PlainText
                font: Fonts.font("Noto Serif Italic", 36)
                color: Style.ink
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            TouchArea {
                objectName: "ChooserCancelArea"
                x: 0; y: 0; width: 210; height: 90
                onClicked: sheet.cancel()
            }
        }
        Rectangle {
            objectName: "ChooserSave"
            x: 984; y: 1470; width: 210; height: 90
            color: sheet.button_fill

            Text {
                x: 0; y: 0; width: 210; height: 90
                text: "Save"
                textFormat: Text.PlainText
                font: Fonts.font("Noto Serif Italic", 36)
                color: Style.ink
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            TouchArea {
                objectName: "ChooserSaveArea"
                x: 0; y: 0; width: 210; height: 90
                onClicked: sheet.done()
            }
        }
        Loader {
            objectName: "ChooserPreviousGlyph"
            active: sheet.page > 0
            x: 40; y: 1335
            // The back chevron.
            sourceComponent: IcChevronBack {
                size: 60
                color: Style.ink
            }
        }
        Loader {
            id: previous_area
            active: sheet.page > 0
            x: 0; y: 1290
            sourceComponent: TouchArea {
                objectName: "ChooserPreviousArea"
                width: 150; height: 150
            }
        }
        Connections {
            target: previous_area.item
            function onClicked() { sheet.paged(sheet.page - 1); }
        }
        // The next controls; with no pages at all there is no next page
        // (the test is done on whole numbers: nothing overflows).
        Loader {
            objectName: "ChooserNextGlyph"
            active: sheet.page < sheet.page_count - 1
            x: 170; y: 1335
            // The right chevron: the back chevron's mirror image.
            sourceComponent: PathGlyph {
                width: 60; height: 60
                stroke_color: Style.ink
                stroke_width: 1.9
                path: "M 9.5,5.5 L 16,12 L 9.5,18.5"
            }
        }
        Loader {
            id: next_area
            active: sheet.page < sheet.page_count - 1
            x: 150; y: 1290
            sourceComponent: TouchArea {
                objectName: "ChooserNextArea"
                width: 150; height: 150
            }
        }
        Connections {
            target: next_area.item
            function onClicked() { sheet.paged(sheet.page + 1); }
        }
    }
}
