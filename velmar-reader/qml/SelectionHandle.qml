// SelectionHandle: one end of the text selection, a knob on a short stem
// with an invisible touch square around the knob.
//
// The start handle (`first` true) stands above the first selected line, the
// end handle below the last one; every position is a window property the
// reader publishes from the selection. A finger that goes down in the touch
// square stays with it until it lifts, wherever it moves, and each move
// reports the finger's window position. The transparent frame takes no
// touches, so the page stays usable outside the square.
import QtQuick
import Velmar.Ui
import Velmar.Reader

Item {
    id: handle

    required property WindowModel win
    property bool first: true

    readonly property color ink: Appearance.dark_mode ? "#FFFFFF" : "#000000"
    readonly property color paper: Appearance.dark_mode ? "#000000" : "#FFFFFF"
    readonly property real knob_x: handle.first ? handle.win.handle_a_x : handle.win.handle_b_x
    readonly property real knob_y: handle.first ? handle.win.handle_a_y : handle.win.handle_b_y

    x: 0
    y: 0
    width: handle.win.surface_width
    height: handle.win.surface_height

    Rectangle {
        objectName: "HandleStem"
        x: handle.first ? handle.win.handle_a_stem_x : handle.win.handle_b_stem_x
        y: handle.first ? handle.win.handle_a_stem_y : handle.win.handle_b_stem_y
        width: 1
        height: 24
        color: handle.ink
    }
    Rectangle {
        objectName: "HandleKnob"
        x: handle.knob_x
        y: handle.knob_y
        width: 40
        height: 40
        radius: 20
        color: handle.paper
        border.width: 3
        border.color: handle.ink
    }
    Rectangle {
        objectName: "HandleCore"
        x: handle.knob_x + 8
        y: handle.knob_y + 8
        width: 24
        height: 24
        radius: 12
        color: handle.paper
        border.width: 2
        border.color: handle.ink
    }
    TouchArea {
        id: grip
        objectName: "HandleGrip"
        x: handle.first ? handle.win.handle_a_hit_x : handle.win.handle_b_hit_x
        y: handle.first ? handle.win.handle_a_hit_y : handle.win.handle_b_hit_y
        width: handle.win.handle_hit_size
        height: handle.win.handle_hit_size
        // Only moves report: the reader drags the selection's end to the
        // finger, so a press or a tap alone changes nothing.
        onMoved: handle.win.raise.handle_dragged(handle.first, grip.x + grip.mouse_x, grip.y + grip.mouse_y)
    }
}
