// DetailsPage: the full-window page of one row's facts: the header titled
// "Details" (its back reports `closed`), the row's name, and one DetailLine
// per entry of `rows`. The page takes every tap its header does not, so
// nothing reaches the listing beneath it while it is open (a tap there
// could open a folder or hand a file off).
import QtQuick
import Velmar.Ui

Rectangle {
    id: page

    property var rows
    property string name: ""
    signal closed()

    width: Look.window_width
    height: 1680
    color: Look.paper

    TouchArea {
        objectName: "DetailsBlocker"
        x: 0; y: 0; width: Look.window_width; height: 1680
    }
    HeaderBar {
        x: 0; y: 0; width: Look.window_width
        back_text: "Files"
        title: "Details"
        onBack_pressed: page.closed()
    }
    Text {
        objectName: "DetailsName"
        x: 64; y: 253; width: 1136; height: 70
        text: page.name
        textFormat: Text.PlainText
        font: Fonts.font("Noto Serif", 42)
        color: Look.ink
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    Repeater {
        model: page.rows
        delegate: DetailLine {}
    }
}
