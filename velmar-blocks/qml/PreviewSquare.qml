// PreviewSquare: one square of the hold or next preview, always filled:
// ink inset by a 2 px paper border over its pitch.
import QtQuick
import Velmar.Ui
import Velmar.Blocks

Frame {
    required x
    required y
    required width
    required height
    color: Look.ink
    frame_width: 2
    frame_color: Look.paper
}
