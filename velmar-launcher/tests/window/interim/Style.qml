// Stand-in for the window's Style global until the window lands.
pragma Singleton
import QtQuick

QtObject {
    readonly property color text_color: Theme.dark_mode ? "#FFFFFF" : "#000000"
}
