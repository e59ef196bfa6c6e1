// PenRingSegment: one arc of the pen ring, a 64 x 64 path over the whole
// ring (each draws only its own arc), stroked 5 wide, never filled; its
// commands are in the ring's 100 x 100 view box. A lit arc is ink, an unlit
// one the frame grey (#CDCDCD, #323232 in dark mode).
import QtQuick
import Velmar.Ui
import Velmar.Session

PathGlyph {
    property int segment: 0
    property string commands: ""
    property bool lit: false

    x: 0
    y: 0
    width: 64
    height: 64
    view_width: 100
    view_height: 100
    fit: PathGlyph.Whole
    path: commands
    stroke_width: 5
    stroke_color: lit ? Style.ink : Style.rule
    fill_color: "transparent"
}
