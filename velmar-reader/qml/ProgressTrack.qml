// ProgressTrack: the reading-progress bar's hairline track along the bottom
// edge of the page, shown while the chrome is closed.
import QtQuick
import Velmar.Reader

Rectangle {
    id: track

    required property WindowModel win

    x: 0
    y: track.win.surface_height - 17
    width: track.win.surface_width
    height: 1
    color: Appearance.dark_mode ? "#FFFFFF" : "#000000"
}
