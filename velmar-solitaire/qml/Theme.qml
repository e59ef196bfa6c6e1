// Theme: the solitaire window's one colour beyond the shared `Look`'s
// palette (the window's dark_mode sets the Look, so the shared chrome and
// these screens turn together).
pragma Singleton
import QtQuick

QtObject {
    // The scroll track keeps its grey in both looks.
    readonly property color track: "#cccccc"
}
