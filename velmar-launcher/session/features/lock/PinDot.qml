// PinDot: one of the PIN screen's four digit marks, a circle 36 across with
// a 3-wide ink ring, filled with ink once `index` digits are typed (a count
// of 0 or less leaves it hollow, 4 or more fills every mark).
import QtQuick
import Velmar.Session

Frame {
    id: dot

    required property int index
    property int digit_count: 0
    readonly property bool filled: dot.index < dot.digit_count

    x: 506 + 72 * dot.index
    y: 470
    width: 36
    height: 36
    radius: 18
    frame_width: 3
    frame_color: Style.ink
    color: dot.filled ? Style.ink : Style.paper
}
