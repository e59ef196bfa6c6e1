// SleepBlank: covers the window in the ground colour while the page is
// "sleep", so nothing of the pages shows while the device sleeps.
import QtQuick
import Velmar.Session

Rectangle {
    required property WindowModel win

    x: 0
    y: 0
    width: WindowSize.width
    height: 1680
    color: Style.ground
}
