// SheetStepRow: one stepped setting of the font and advanced sheets: a minus
// sign, a 1-high track with its filled part and a ringed knob, and a plus
// sign, each sign in a 92 x 88 touch area. The row never moves its own
// knob: `knob` (the knob's centre) and `fill` come from the window.
//
// Positions are in the parent's coordinates: `row_top` is the top of the sign
// areas, `minus_x` and `plus_x` their left edges, `track_x` and
// `track_width` the track. A click on a sign raises nudged(-1) or
// nudged(1); on the track each move of a pressed finger and its lift raise
// dragged(x) with the finger's x in the parent's coordinates, unclamped.
import QtQuick
import Velmar.Ui
import Velmar.Reader

Item {
    id: row

    property real row_top: 0
    property real minus_x: 0
    property real plus_x: 0
    property real track_x: 0
    property real track_width: 0
    property real knob: 0
    property real fill: 0

    signal nudged(int step)
    signal dragged(real x)

    readonly property color ink: Appearance.dark_mode ? "#FFFFFF" : "#000000"
    readonly property color paper: Appearance.dark_mode ? "#000000" : "#FFFFFF"

    Rectangle {
        objectName: "MinusBar"
        x: row.minus_x + 34.5; y: row.row_top + 42; width: 23; height: 2
        color: row.ink
    }
    TouchArea {
        objectName: "MinusArea"
        x: row.minus_x; y: row.row_top; width: 92; height: 88
        onClicked: row.nudged(-1)
    }
    Rectangle {
        objectName: "TrackLine"
        x: row.track_x; y: row.row_top + 44; width: row.track_width; height: 1
        color: row.ink
        visible: width > 0
    }
    Rectangle {
        objectName: "TrackFill"
        x: row.track_x; y: row.row_top + 42; width: row.fill; height: 5
        color: row.ink
        visible: width > 0
    }
    Rectangle {
        objectName: "KnobRing"
        x: row.knob - 24; y: row.row_top + 20; width: 48; height: 48
        radius: 24
        color: row.paper
        border.width: 2
        border.color: row.ink
    }
    Rectangle {
        objectName: "KnobInner"
        x: row.knob - 15; y: row.row_top + 29; width: 30; height: 30
        radius: 15
        color: "transparent"
        border.width: 2
        border.color: row.ink
    }
    Rectangle {
        objectName: "PlusBar"
        x: row.plus_x + 34.5; y: row.row_top + 42; width: 23; height: 2
        color: row.ink
    }
    Rectangle {
        objectName: "PlusUpright"
        x: row.plus_x + 45; y: row.row_top + 32; width: 2; height: 23
        color: row.ink
    }
    TouchArea {
        objectName: "PlusArea"
        x: row.plus_x; y: row.row_top; width: 92; height: 88
        onClicked: row.nudged(1)
    }
    TouchArea {
        id: track
        objectName: "TrackArea"
        x: row.track_x; y: row.row_top + 10; width: Math.max(row.track_width, 0); height: 68
        // A press alone says nothing; every move of the held finger and the
        // lift (wherever it happens) report where the finger is.
        onPointer_event: (kind) => {
            if (kind === TouchArea.Move || kind === TouchArea.Up)
                row.dragged(track.mouse_x + row.track_x);
        }
    }
}
