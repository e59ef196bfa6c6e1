// Stand-in for the window's Theme global until the window lands.
pragma Singleton
import QtQuick

QtObject {
    property bool dark_mode: false
}
