// Dial: the ring of 60 segments with the phase, the countdown and the day's
// count inside. The ring's paths come from the logic in a 720 x 720 box;
// the lit segments (0 up to ring_lit) are ink, the others rule grey, so
// the dark arc starts at the top and shortens from its far end.
import QtQuick
import QtQuick.Shapes
import Velmar.Ui

Item {
    id: dial

    required property var win
    readonly property real d: width

    Repeater {
        model: dial.win.ring_paths
        PathGlyph {
            required property int index
            required property string modelData
            objectName: "RingSegment" + index
            x: 0; y: 0; width: dial.d; height: dial.d
            path: modelData
            view_width: 720; view_height: 720
            fit: PathGlyph.Whole
            stroke_width: 10
            cap_style: ShapePath.FlatCap
            stroke_color: index < dial.win.ring_lit ? Look.ink : Look.rule
        }
    }
    Label {
        objectName: "PhaseName"
        x: 60; y: dial.d * 0.22; width: dial.d - 120; height: 70
        size: 42
        horizontalAlignment: Text.AlignHCenter
        text: dial.win.phase_label
    }
    Label {
        objectName: "Countdown"
        x: 30; y: dial.d * 0.34; width: dial.d - 60; height: 190
        size: 144
        horizontalAlignment: Text.AlignHCenter
        text: dial.win.time_text
    }
    Label {
        x: 60; y: dial.d * 0.66; width: dial.d - 120; height: 54
        size: 27
        horizontalAlignment: Text.AlignHCenter
        text: "Completed today"
    }
    Label {
        objectName: "TodayCount"
        x: 60; y: dial.d * 0.75; width: dial.d - 120; height: 62
        size: 42
        horizontalAlignment: Text.AlignHCenter
        text: dial.win.today_text
    }
}
