// NewGameDialog: the question before a new board replaces the one in play,
// on the shared veil (QuestionVeil), with "Keep playing" and "New game"
// side by side in an 80-high row. It only reports the answer; the app
// closes it.
import QtQuick
import Velmar.Ui

QuestionVeil {
    id: dialog

    signal keep_playing()
    signal new_game()

    question: "Start a new game? Your current board will be replaced."
    answers_height: 80

    ButtonRow {
        x: 0; y: 0; width: dialog.width - 400; height: 80
        spacing: 40
        TextButton {
            label: "Keep playing"
            onClicked: dialog.keep_playing()
        }
        TextButton {
            label: "New game"
            onClicked: dialog.new_game()
        }
    }
}
