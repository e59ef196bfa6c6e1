// Theme: the colour pairs of the Files screens, picked by one flag. The
// flag follows the shared look, which the window binds to the program's
// dark-mode setting.
pragma Singleton
import QtQuick
import Velmar.Ui

QtObject {
    readonly property bool dark: Look.dark_mode
    readonly property color ink: dark ? "#ffffff" : "#000000"
    readonly property color paper: dark ? "#000000" : "#ffffff"
    readonly property color divider: dark ? "#323232" : "#cdcdcd"
    readonly property color detail: dark ? "#919191" : "#6e6e6e"
    readonly property color hint: dark ? "#696969" : "#969696"
    // Rows a page shows, in the listing and on the Move page.
    readonly property int rows_per_page: 8
}
