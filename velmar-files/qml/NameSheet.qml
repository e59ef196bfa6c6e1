// NameSheet: the card in which a name is typed: the title, the name field
// (focused at once, the caret at `anchor`), the problem line the logic
// reports, Cancel (`closed`) and the main button or Enter (`confirmed`,
// with the typed text). Taps outside the card do nothing. It never closes
// itself.
import QtQuick
import Velmar.Ui

Item {
    id: sheet

    property int anchor: 0
    property string button: "Rename"
    property bool folder: false
    property string problem: ""
    property string title: folder ? "Rename this folder" : "Rename this file"
    property string start_text: ""
    readonly property alias text: name_field.text
    signal closed()
    signal confirmed()
    signal edited()

    // The problem line grows to hold its whole sentence (three lines at
    // most); the buttons and the card's foot move down by what it needs
    // past its one line of 52.
    readonly property real problem_extra: problem_line.item ? Math.max(0, problem_line.item.height - 52) : 0

    width: Look.window_width
    height: 1680

    TouchArea { objectName: "NameBlocker"; x: 0; y: 0; width: Look.window_width; height: 1680 }
    Frame {
        objectName: "NameCard"
        x: 192; y: 300; width: 880; height: 470 + sheet.problem_extra
        color: Look.paper
        frame_width: 3
        frame_color: Look.ink
        radius: 12

        TouchArea { x: 0; y: 0; width: 880; height: 470 + sheet.problem_extra }
        Text {
            objectName: "NameTitle"
            x: 40; y: 44; width: 800
            text: sheet.title
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans Bold", 48)
            color: Look.ink
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        NameField {
            id: name_field
            x: 40; y: 140; width: 800; height: 96
            text: sheet.start_text
            focus_on_open: true
            anchor: sheet.anchor
            onAccepted: sheet.confirmed()
            onEdited: sheet.edited()
        }
        Loader {
            id: problem_line
            active: sheet.problem !== ""
            sourceComponent: Text {
                objectName: "NameProblem"
                x: 40; y: 256; width: 800; height: Math.max(52, implicitHeight)
                text: sheet.problem
                textFormat: Text.PlainText
                font: Fonts.font("Noto Sans", 27)
                color: Look.ink
                wrapMode: Text.WordWrap
                elide: Text.ElideRight
                maximumLineCount: 3
            }
        }
        Frame {
            objectName: "CancelButton"
            x: 40; y: 318 + sheet.problem_extra; width: 380; height: 120
            color: Look.paper
            frame_width: 3
            frame_color: Look.ink
            radius: 8
            Text {
                x: 0; y: 0; width: 380; height: 120
                text: "Cancel"
                textFormat: Text.PlainText
                font: Fonts.font("Noto Sans", 36)
                color: Look.ink
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
            }
            TouchArea {
                x: 0; y: 0; width: 380; height: 120
                onClicked: sheet.closed()
            }
        }
        Frame {
            objectName: "MainButton"
            x: 460; y: 318 + sheet.problem_extra; width: 380; height: 120
            color: Look.ink
            frame_width: 0
            radius: 8
            Text {
                x: 0; y: 0; width: 380; height: 120
                text: sheet.button
                textFormat: Text.PlainText
                font: Fonts.font("Noto Sans", 36)
                color: Look.paper
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
            }
            TouchArea {
                x: 0; y: 0; width: 380; height: 120
                onClicked: sheet.confirmed()
            }
        }
    }
}
