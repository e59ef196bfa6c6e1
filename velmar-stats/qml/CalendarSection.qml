// Page 1: the reading calendar of three months, its legend and the month's
// two figures.
import QtQuick
import Velmar.Ui

Rectangle {
    id: section
    required property var win
    x: 0; y: 0; width: Look.window_width; height: 1680
    color: "transparent"

    SectionBand { x: 64; y: 270; width: 1136; height: 50; text: "Days You Read" }
    Repeater {
        model: section.win.calendar_months
        CalendarMonth {}
    }
    Repeater {
        model: section.win.calendar_cells
        CalendarDot {}
    }
    Text {
        x: 64; y: 650; width: 1136; height: 40
        text: "Black dots mark reading days \u00b7 " + section.win.through_text
        font.family: "Noto Sans"; font.pixelSize: 25
        color: Look.muted
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight; maximumLineCount: 1
    }
    FigureTile {
        x: 64; y: 740; width: 530; height: 150
        label: "Reading this month"
        value: section.win.month_hours_text
    }
    Rectangle { x: 632; y: 740; width: 1; height: 138; color: Look.rule }
    FigureTile {
        x: 668; y: 740; width: 532; height: 150
        label: "Longest sitting"
        value: section.win.longest_sitting_text
    }
}
