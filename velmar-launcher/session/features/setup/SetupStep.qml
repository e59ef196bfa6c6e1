// SetupStep: the frame of a first-run setup page: paper, the title at
// (64, 318) in "Noto Sans Bold" 60 on one line, and blocks of note lines
// at x 64 ("Noto Sans" 30, the grey of notes, lines 42 apart), each block
// at its own y whatever the block above it holds. No header and no back
// control: the setup's footer is the way on.
//
// `blocks`: [{ y: 430, lines: ["...", "..."] }, ...]
pragma ComponentBehavior: Bound
import QtQuick
import Velmar.Ui
import Velmar.Session

Rectangle {
    id: step

    property string title: ""
    property var blocks: []

    x: 0
    y: 0
    width: WindowSize.width
    height: 1680
    color: Style.paper

    Text {
        objectName: "SetupStepTitle"
        x: 64; y: 318; width: 1136; height: implicitHeight
        text: step.title
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans Bold", 60)
        color: Style.ink
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    Repeater {
        model: step.blocks
        delegate: Repeater {
            id: block

            required property var modelData

            model: block.modelData.lines
            delegate: Text {
                required property int index
                required property string modelData

                x: 64; y: block.modelData.y + 42 * index; width: 1136
                text: modelData
                textFormat: Text.PlainText
                font: Fonts.font("Noto Sans", 30)
                color: Style.muted
            }
        }
    }
}
