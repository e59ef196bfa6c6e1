// NewGameDialog: the question before a hand is thrown away, on the shared
// veil (QuestionVeil): the question the app set, the fixed warning, "Keep
// playing" and "New game". It decides nothing; the app closes it.
import QtQuick
import Velmar.Ui

QuestionVeil {
    id: dialog

    property string prompt: ""
    // Both buttons grow alike from their labels' widths.
    readonly property real extra: Math.max(0, (width - 400 - 40 - keep.implicitWidth - confirm.implicitWidth) / 2)
    signal cancelled()
    signal confirmed()

    question: dialog.prompt + " Your current hand will be replaced."

    TextButton {
        id: keep
        objectName: "KeepPlaying"
        x: 0; width: implicitWidth + dialog.extra
        label: "Keep playing"
        onClicked: dialog.cancelled()
    }
    TextButton {
        id: confirm
        objectName: "ConfirmNewGame"
        x: keep.width + 40; width: implicitWidth + dialog.extra
        label: "New game"
        onClicked: dialog.confirmed()
    }
}
