// ReadPage: one page of the open note as the app laid it out: its runs at
// their boxes in their five styles (links underlined), its marks (bullet
// discs, task boxes open or ticked, grey rules), a tap part per mark that
// reaches 24 px beside and 30 px above and below it (a mark whose line is
// negative swallows its taps), and the page label.
import QtQuick
import Velmar.Ui

Item {
    id: page
    property var lines: null
    property var marks: null
    property string page_label: ""
    property real page_label_y: 1560
    signal toggle_task(int line)

    function face(style) {
        switch (style) {
        case 0: return Fonts.font("Noto Serif", 40)
        case 1: return Fonts.font("Noto Serif Italic", 40)
        case 2: return Fonts.font("Noto Serif Bold", 40)
        case 3: return Fonts.font("Noto Sans Bold", 48)
        case 4: return Fonts.font("Noto Sans Bold", 60)
        default: return Fonts.font("Noto Sans Bold", 40)
        }
    }

    Repeater {
        model: page.lines
        delegate: Item {
            id: run
            readonly property bool rule: model.rule
            x: model.x; y: model.y; width: model.width; height: model.height
            Text {
                x: 0; y: 0; width: run.width; height: run.height
                text: model.text
                textFormat: Text.PlainText
                font: page.face(model.style)
                color: Look.ink
                verticalAlignment: Text.AlignVCenter
                wrapMode: Text.NoWrap
            }
            Rectangle {
                visible: run.rule
                x: 0; y: run.height - 14; width: run.width; height: 2
                color: Look.ink
            }
        }
    }
    Repeater {
        model: page.marks
        delegate: Rectangle {
            readonly property int style: model.style
            x: model.x; y: model.y; width: model.width; height: model.height
            color: style === 0 ? Look.ink : (style === 3 ? (Look.dark_mode ? Qt.rgba(50 / 255, 50 / 255, 50 / 255, 1)
                                                                           : Qt.rgba(205 / 255, 205 / 255, 205 / 255, 1))
                                                         : "transparent")
            radius: style === 0 ? width / 2 : 0
            border.width: style === 1 || style === 2 ? 3 : 0
            border.color: Look.ink
            PathGlyph {
                objectName: "TaskCheck"
                visible: parent.style === 2
                x: (parent.width - 28) / 2; y: (parent.height - 28) / 2; width: 28; height: 28
                path: "M 5,12.6 L 9.8,17.4 L 19,6.6"
                stroke_color: Look.ink
                stroke_width: 1.9
            }
        }
    }
    Repeater {
        model: page.marks
        delegate: Item {
            readonly property int line: model.line
            x: model.x - 24; y: model.y - 30; width: 0; height: 0
            clip: line < 0
            MouseArea {
                objectName: "TaskTap"
                enabled: parent.line >= 0
                x: 0; y: 0; width: model.width + 48; height: model.height + 60
                onClicked: page.toggle_task(parent.line)
            }
        }
    }
    Text {
        objectName: "PageLabel"
        visible: page.page_label !== ""
        x: 64; y: page.page_label_y; width: page.width - 128; height: 52
        text: page.page_label
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 27)
        color: Look.ink
        verticalAlignment: Text.AlignVCenter
    }
}
