// The statistics app's one colour of its own, the frame of a book row's
// cover; the rest of its palette is the shared `Look`'s, whose dark mode
// the window sets from the Home preferences.
pragma Singleton
import QtQuick
import Velmar.Ui

QtObject {
    readonly property color frame: Look.dark_mode ? "#5a5a5a" : "#aaaaaa"
}
