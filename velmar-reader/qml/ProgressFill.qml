// ProgressFill: the reading-progress bar's fill, 5 high, standing 2 pixels
// above and below the track it covers. Its width is the published length
// as it stands (not held to the window's width).
import QtQuick
import Velmar.Reader

Rectangle {
    id: fill

    required property WindowModel win

    x: 0
    y: fill.win.surface_height - 19
    width: fill.win.progress_fill
    height: 5
    color: Appearance.dark_mode ? "#FFFFFF" : "#000000"
}
