// QuestionVeil: the question before the game in play is thrown away: a
// paper veil at alpha 160 over the whole layer that swallows every tap, a
// card 160 in from each side and centred down (340 high, 2 px ink frame),
// `question` in "Noto Serif" 38 wrapped inside 140, and under it the app's
// own answers (its children), in a row 40 in and 220 down, as wide as the
// question and `answers_height` high. It reports only what its answers
// raise; the app closes it.
import QtQuick
import Velmar.Ui

Rectangle {
    id: veil

    property string question: ""
    property real answers_height: 96
    default property alias answers: row.data

    color: Look.dark_mode ? Qt.rgba(0, 0, 0, 160 / 255) : Qt.rgba(1, 1, 1, 160 / 255)

    TouchArea {
        objectName: "Catcher"
        x: 0; y: 0; width: veil.width; height: veil.height
    }
    Frame {
        objectName: "DialogCard"
        x: 160; y: (veil.height - 340) / 2; width: veil.width - 320; height: 340
        color: Look.paper
        frame_color: Look.ink
        frame_width: 2

        Text {
            objectName: "Question"
            x: 40; y: 32; width: veil.width - 400; height: 140
            text: veil.question
            textFormat: Text.PlainText
            font: Fonts.font("Noto Serif", 38)
            color: Look.ink
            wrapMode: Text.WordWrap
            elide: Text.ElideRight
        }
        Item {
            id: row
            objectName: "Answers"
            x: 40; y: 220; width: veil.width - 400; height: veil.answers_height
        }
    }
}
