// BookDetailsPage: the full-window page about the open book: on a grey
// backdrop, a card with "My Books", the cover, title and author, "Read now",
// the round more button, the "Synopsis" / "Details" tabs with the shown page
// of the chosen tab's text, its page label and next-page button, and the
// close cross. Everything it shows is published by the reader; taps leave as
// window callbacks; touches that reach no control stop here.
//
// The card, the heading, the page label and the close cross follow the
// window's width; everything else keeps its place on every view.
import QtQuick
import Velmar.Ui
import Velmar.Reader

Item {
    id: page

    required property WindowModel win

    // Raised by the close cross.
    signal close()

    readonly property real w: page.win.surface_width
    readonly property real h: page.win.surface_height
    readonly property color ink: Appearance.dark_mode ? "#FFFFFF" : "#000000"
    readonly property color paper: Appearance.dark_mode ? "#000000" : "#FFFFFF"

    width: page.w
    height: page.h

    onClose: page.win.raise.details_closed()

    Rectangle {
        x: 0
        y: 0
        width: page.w
        height: page.h
        color: "#4D4D4D"
    }
    TouchArea {
        x: 0
        y: 0
        width: page.w
        height: page.h
    }
    Rectangle {
        id: card
        objectName: "DetailsCard"
        x: 25
        y: 25
        width: page.w - 50
        height: page.h - 50
        color: page.paper
        border.width: 1
        border.color: page.ink
        clip: true

        TouchArea {
            x: 0
            y: 0
            width: card.width
            height: card.height
        }
        Text {
            objectName: "DetailsHeading"
            x: 0
            y: 37.4
            width: page.w - 50
            text: "My Books"
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 29)
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            color: page.ink
        }
        CoverFrame {
            objectName: "DetailsCover"
            win: page.win
            x: 56
            y: 115
            width: 285
            height: 377
            glyph_size: 188.5
            glyph_x: 48.25
            glyph_y: 94.25
        }
        Text {
            objectName: "DetailsTitle"
            x: 368
            y: 111.5
            width: 780
            text: page.win.details_title
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans Bold", 53)
            elide: Text.ElideRight
            color: page.ink
        }
        Text {
            objectName: "DetailsAuthor"
            x: 368
            y: 175.1
            width: 780
            text: page.win.details_author
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 36)
            elide: Text.ElideRight
            color: page.ink
        }
        Rectangle {
            objectName: "DetailsReadNow"
            x: 368
            y: 246
            width: 248
            height: 80
            color: "#D9D9D9"
            Text {
                y: (80 - height) / 2
                width: 248
                text: "Read now"
                textFormat: Text.PlainText
                font: Fonts.font("Noto Sans", 34)
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
                color: page.ink
            }
            TouchArea {
                x: 0
                y: 0
                width: 248
                height: 80
                onClicked: page.win.raise.details_read_now()
            }
        }
        Rectangle {
            objectName: "DetailsMore"
            x: 632
            y: 258
            width: 56
            height: 56
            radius: 28
            color: "#D9D9D9"
            IcMore {
                x: 8
                y: 8
                size: 40
            }
            TouchArea {
                x: 0
                y: 0
                width: 56
                height: 56
                onClicked: page.win.raise.details_more()
            }
        }
        Repeater {
            model: [0, 1]
            delegate: DetailsTab {
                objectName: "DetailsTab" + index
                win: page.win
            }
        }
        Rectangle {
            objectName: "DetailsRule"
            x: 47
            y: page.win.details_tabs_y + 49
            width: 1119
            height: 1
            color: page.ink
        }
        Repeater {
            model: page.win.details_lines
            delegate: DetailsLine {
                objectName: "DetailsLine"
                win: page.win
            }
        }
        Text {
            objectName: "DetailsPageLabel"
            x: 0
            y: page.win.details_bottom_y - 35.3
            width: page.w - 50
            text: page.win.details_page_text
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 29)
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            color: page.ink
        }
        Loader {
            active: page.win.details_paged
            sourceComponent: DetailsNextButton {
                objectName: "DetailsNextButton"
                win: page.win
            }
        }
    }
    CloseBox {
        objectName: "DetailsCloseButton"
        x: page.w - 132
        y: 31
        onClicked: page.close()
    }
}
