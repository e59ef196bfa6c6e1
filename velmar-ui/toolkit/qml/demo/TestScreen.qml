// TestScreen: a screen that uses what every real screen uses (the Noto
// faces by name, path glyphs, touch areas, the sixteen greys of the panel,
// paragraphs of text), for the main job's picture and the host's benchmark.
import QtQuick
import Velmar.Ui

Rectangle {
    id: root

    property string title: "Velmar"
    property string subtitle: "Toolkit host test screen"
    // A counter shown in the footer; the benchmark changes it to measure a
    // one-property update.
    property int counter: 0
    property bool dark_mode: false

    readonly property color ink: dark_mode ? "#FFFFFF" : "#000000"
    readonly property color paper: dark_mode ? "#000000" : "#FFFFFF"

    signal button_clicked()

    // The host gives the root the window's size.
    color: paper

    // Header band.
    Rectangle {
        x: 0; y: 0; width: root.width; height: 160
        color: root.ink
        Text {
            x: 60; y: 28
            text: root.title
            color: root.paper
            font: Fonts.font("Noto Serif Display", 72)
            textFormat: Text.PlainText
        }
        Text {
            anchors.right: parent.right; anchors.rightMargin: 60
            y: 62
            text: root.subtitle
            color: root.paper
            font: Fonts.font("Noto Sans Bold", 36)
            textFormat: Text.PlainText
        }
    }

    // A row of glyphs at growing sizes: the strokes stay 1.9 px wide.
    Row {
        x: 60; y: 220; spacing: 40
        Repeater {
            model: [
                "M 5.5,9.5 L 12,16 L 18.5,9.5",
                "M 14.5,5.5 L 8,12 L 14.5,18.5",
                "M 3,12 L 21,12 M 16,7 L 21,12 L 16,17",
                "M 10.6,4.4 A 6.2 6.2 0 1 1 10.59,4.4 Z M 15.1,15.1 L 20,20",
                "M 4.5,3.5 L 19.5,3.5 L 19.5,20.5 L 4.5,20.5 Z M 8.2,3.5 L 8.2,20.5 M 10.8,8.4 L 16.6,8.4 M 10.8,12 L 16.6,12 M 10.8,15.6 L 14.4,15.6",
                "M 12,3 L 21,12 L 16,12 L 16,21 L 8,21 L 8,12 L 3,12 Z",
                "M 18.4,15.6 A 7.6 7.6 0 1 1 8.6,5.4 A 8.2 8.2 0 0 0 18.4,15.6 Z"
            ]
            PathGlyph {
                required property string modelData
                required property int index
                width: 52 + index * 16; height: width
                path: modelData
                stroke_color: root.ink
                stroke_width: 1.9
            }
        }
        PathGlyph {
            width: 120; height: 120
            path: "M 4,9.9 A 2.1 2.1 0 1 1 3.99,9.9 Z M 12,9.9 A 2.1 2.1 0 1 1 11.99,9.9 Z M 20,9.9 A 2.1 2.1 0 1 1 19.99,9.9 Z"
            fill_color: root.ink
        }
    }

    // The sixteen greys of the panel.
    Row {
        x: 60; y: 420
        Repeater {
            model: 16
            Rectangle {
                required property int index
                width: 80; height: 120
                color: Qt.rgba(index / 15, index / 15, index / 15, 1)
                border.width: index === 15 ? 2 : 0
                border.color: root.ink
            }
        }
    }

    // Paragraphs in the faces the screens name.
    Column {
        x: 60; y: 600; width: root.width - 120; spacing: 24
        Repeater {
            model: [
                { face: "Noto Serif", size: 40, text: "A page of a book, set in the serif face the reader uses for its chrome: the panel shows sixteen greys, and every glyph edge is anti-aliased into them, so text stays smooth on the glass even at small sizes." },
                { face: "Noto Serif Italic", size: 36, text: "An italic line for quotations and notes: the quick brown fox jumps over the lazy dog, and the five boxing wizards jump quickly." },
                { face: "Noto Sans", size: 32, text: "Ünïcödé, punctuation \u2014 \u201cquotes\u201d, \u2018single\u2019, \u20ac 12.50 \u2026 and figures 0123456789 render through the same faces as the screens." },
                { face: "Noto Serif Bold", size: 44, text: "Chapter One" },
                { face: "Noto Sans Bold", size: 30, text: "BOLD SANS LABEL" }
            ]
            Text {
                required property var modelData
                width: parent.width
                text: modelData.text
                font: Fonts.font(modelData.face, modelData.size)
                color: root.ink
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
            }
        }
    }

    // A button made of a frame and a touch area.
    Rectangle {
        id: button
        objectName: "button"
        x: 60; y: 1560; width: 420; height: 120; radius: 16
        color: area.pressed ? root.ink : root.paper
        border.width: 3
        border.color: root.ink
        Text {
            anchors.centerIn: parent
            text: "Tap me"
            color: area.pressed ? root.paper : root.ink
            font: Fonts.font("Noto Sans", 40)
        }
        TouchArea {
            id: area
            anchors.fill: parent
            onClicked: root.button_clicked()
        }
    }

    // Footer band.
    Rectangle {
        x: 0; y: root.height - 100; width: root.width; height: 100
        color: "#DDDDDD"
        Text {
            x: 60; anchors.verticalCenter: parent.verticalCenter
            text: "Taps: " + root.counter
            color: "#000000"
            font: Fonts.font("Noto Sans", 34)
        }
        Text {
            anchors.right: parent.right; anchors.rightMargin: 60
            anchors.verticalCenter: parent.verticalCenter
            text: root.width + " \u00d7 " + root.height + " RGB565"
            color: "#000000"
            font: Fonts.font("Noto Sans", 34)
        }
    }
}
