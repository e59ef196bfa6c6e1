// ReadingStatsPage: the full-window page of reading figures: on a grey
// backdrop, a card whose upper half is the open book (cover, title, author,
// book and chapter progress with their bars, three figure columns) and whose
// lower half is the library ("All Items": the ring of finished books with
// its percentage and caption, two figure tiles), and the close cross. The
// figures arrive as published texts; the page computes only the bar and
// ring lengths and writes the three percentages. Only the cross takes a
// tap; every other touch stops here.
//
// The backdrop, the card, the heading and the cross follow the window's
// size; everything else keeps its place on every view.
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

    onClose: page.win.raise.stats_closed()

    component Line: Text {
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 29)
        elide: Text.ElideRight
        color: page.ink
    }
    // A 260 x 10 grey track filled from the left by `percent`.
    component Bar: Rectangle {
        id: bar
        property int percent: 0
        width: 260
        height: 10
        color: "#D9D9D9"
        Rectangle {
            objectName: "StatsBarFill"
            x: 0
            y: 0
            width: bar.percent * 260 / 100
            height: 10
            color: "#808080"
        }
    }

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
        objectName: "StatsCard"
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
        Line {
            objectName: "StatsHeading"
            x: 0
            y: 37.4
            width: page.w - 50
            text: "Reading Stats"
            horizontalAlignment: Text.AlignHCenter
        }
        CoverFrame {
            objectName: "StatsCover"
            win: page.win
            x: 75
            y: 125
            width: 190
            height: 251
            glyph_size: 125.5
            glyph_x: 32.25
            glyph_y: 62.75
        }
        Line {
            objectName: "StatsTitle"
            x: 305
            y: 122.9
            width: 820
            text: page.win.details_title
            font: Fonts.font("Noto Sans", 34)
        }
        Line {
            objectName: "StatsAuthor"
            x: 305
            y: 180.7
            width: 820
            text: page.win.details_author
        }
        Line {
            objectName: "StatsBookLine"
            x: 305
            y: 236.7
            width: 500
            text: "Book progress: " + page.win.stats_book_percent + "%"
        }
        Bar {
            objectName: "StatsBookBar"
            x: 305
            y: 281
            percent: page.win.stats_book_percent
        }
        Line {
            objectName: "StatsChapterLine"
            x: 305
            y: 312.7
            width: 500
            text: "Current chapter: " + page.win.stats_chapter_percent + "%"
        }
        Bar {
            objectName: "StatsChapterBar"
            x: 305
            y: 357
            percent: page.win.stats_chapter_percent
        }
        Rectangle {
            x: 47
            y: 445
            width: 1119
            height: 1
            color: "#AAAAAA"
        }
        Repeater {
            model: 3
            delegate: StatsColumn {
                objectName: "StatsColumn" + index
                win: page.win
            }
        }
        Rectangle {
            objectName: "StatsBand"
            x: 47
            y: 735
            width: 1119
            height: 47
            color: page.paper
            Text {
                x: 25
                y: 2.7
                width: 1069
                text: "All Items"
                textFormat: Text.PlainText
                font: Fonts.font("Noto Sans Bold", 29)
                elide: Text.ElideRight
                color: page.ink
            }
        }
        Rectangle {
            objectName: "StatsChart"
            x: 95
            y: 835
            width: 240
            height: 240
            radius: 120
            color: "#D9D9D9"
            // Square and unclipped: it covers the top of the disc's
            // bounding square, corners included.
            Rectangle {
                objectName: "StatsChartFill"
                x: 0
                y: 0
                width: 240
                height: page.win.stats_finished_percent * 240 / 100
                color: "#808080"
            }
            Rectangle {
                x: 40
                y: 40
                width: 160
                height: 160
                radius: 80
                color: page.paper
                Text {
                    objectName: "StatsChartLabel"
                    x: 0
                    y: (160 - height) / 2
                    width: 160
                    text: page.win.stats_finished_percent + "%"
                    textFormat: Text.PlainText
                    font: Fonts.font("Noto Sans", 40)
                    horizontalAlignment: Text.AlignHCenter
                    elide: Text.ElideRight
                    color: page.ink
                }
            }
        }
        Text {
            objectName: "StatsChartCaption"
            x: 375
            y: 925
            width: 220
            text: "of your books are finished"
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 29)
            wrapMode: Text.WordWrap
            color: page.ink
        }
        Repeater {
            model: 2
            delegate: StatsTile {
                objectName: "StatsTile" + index
                win: page.win
            }
        }
    }
    CloseBox {
        objectName: "StatsCloseButton"
        x: page.w - 132
        y: 31
        onClicked: page.close()
    }
}
