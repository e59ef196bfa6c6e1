// StatsWindow: the statistics app's one screen, the layout width by 1680 (the program
// scales it to the panel). Header, the page's own content (the overview on
// page 0, the calendar on page 1, nothing on the book pages), the books
// band with the rows of the page, and the page dots over two paging zones
// along the bottom. Everything comes ready-made from the window's rows;
// the only touch targets are the back control and the two zones.
import QtQuick
import Velmar.Ui
import Velmar.Stats

Rectangle {
    id: root
    objectName: "StatsWindow"

    required property StatsWindowModel win
    Binding { target: Look; property: "dark_mode"; value: root.win.dark_mode }

    readonly property int page: root.win.page
    readonly property real books_y: page === 1 ? 920 : (page === 0 ? 1186 : 229.5)
    width: Look.window_width
    height: 1680
    color: Look.paper

    HeaderBar {
        objectName: "AppHeader"
        x: 0; y: 0; width: Look.window_width
        back_label: root.win.back_label
        title: root.win.title_text
        onBack_pressed: root.win.raise.back_pressed()
    }

    Loader {
        active: root.page === 0
        sourceComponent: Item {
            OverviewRow { values: root.win.overview_values; labels: root.win.overview_labels }
            SectionBand { x: 64; y: 510; width: 1136; height: 50; text: root.win.all_tab_label }
            ProgressRing {
                objectName: "FinishedRing"
                x: 96; y: 590; size: 240; thickness: 18
                value: root.win.finished_fraction
            }
            Text {
                objectName: "FinishedPercent"
                x: 96; y: 590; width: 240; height: 240
                text: root.win.finished_percent_text
                font.family: "Noto Serif"; font.pixelSize: 40
                color: Look.ink
                horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight; maximumLineCount: 1
            }
            Text {
                objectName: "FinishedCaption"
                x: 384; y: 670; width: 240; height: 120
                text: root.win.finished_caption
                font.family: "Noto Sans"; font.pixelSize: 27
                color: Look.ink
                wrapMode: Text.WordWrap
                clip: true
            }
            TotalsRow { values: root.win.totals_values; labels: root.win.totals_labels }
            SectionBand {
                objectName: "WeekHeading"
                x: 64; y: 860; width: 1136; height: 50; text: root.win.week_tab_label
            }
            WeekChartBars { bars: root.win.week_bars }
            WeekChartLetters { bars: root.win.week_bars }
            WeekFigures { values: root.win.week_values; labels: root.win.week_labels }
        }
    }
    Loader {
        active: root.page === 1
        sourceComponent: CalendarSection { win: root.win }
    }

    SectionBand {
        objectName: "BooksBand"
        x: 64; y: root.books_y; width: 1136; height: 50
        text: root.win.books_tab_label
    }
    Repeater {
        model: root.win.book_rows
        BookRowItem { row_top: root.books_y + 50 }
    }
    Text {
        objectName: "BooksEmptyNotice"
        visible: root.win.book_rows.count === 0
        x: 64; y: root.books_y + 50 + 24; width: 1136; height: 120
        text: root.win.books_empty_text
        font.family: "Noto Serif"; font.pixelSize: 40
        color: Look.ink
        wrapMode: Text.WordWrap
    }

    PageDots {
        visible: root.win.page_count > 1
        page: root.page
        count: root.win.page_count
        text: root.win.page_text
    }
    TouchArea {
        objectName: "PageBackZone"
        visible: root.win.page_count > 1
        x: 0; y: 1580; width: 632; height: 96
        onClicked: root.win.raise.page_stepped(-1)
    }
    TouchArea {
        objectName: "PageForwardZone"
        visible: root.win.page_count > 1
        x: 632; y: 1580; width: 632; height: 96
        onClicked: root.win.raise.page_stepped(1)
    }

    // Lays out every character the texts may carry once at start, so the
    // faces' glyphs are ready before the first page; clipped away.
    Item {
        x: 0; y: 0; width: 0; height: 0
        clip: true
        Text {
            x: (Look.window_width - width) / 2; y: (1680 - height) / 2
            text: "\u00b7\u2013\u2018\u2019\u201c\u201d\u2014\u2026\u00c0\u00c1\u00c2\u00c3\u00c4\u00c5\u00c6\u00c7\u00c8\u00c9\u00ca\u00cb\u00cc\u00cd\u00ce\u00cf\u00d0\u00d1\u00d2\u00d3\u00d4\u00d5\u00d6\u00d8\u00d9\u00da\u00db\u00dc\u00dd\u00de\u00df\u00e0\u00e1\u00e2\u00e3\u00e4\u00e5\u00e6\u00e7\u00e8\u00e9\u00ea\u00eb\u00ec\u00ed\u00ee\u00ef\u00f0\u00f1\u00f2\u00f3\u00f4\u00f5\u00f6\u00f8\u00f9\u00fa\u00fb\u00fc\u00fd\u00fe\u00ff"
            font.family: "Noto Sans"; font.pixelSize: 26
        }
    }
}
