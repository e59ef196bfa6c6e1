// Slider: a horizontal control for a fraction 0..1: a grey track, its
// filled part up to the value, a round knob on the value and an optional
// glyph button at each end (SliderButton). Every light panel and setting of
// the system uses this one.
//
// It never changes its own `value`. While a finger drags along the track it
// shows the finger and reports it through dragged(f); on the lift it
// reports released(f). An end button snaps the value to whole percent, moves
// it by `step` percent and reports released(r). A cancelled drag reports
// dragged(value), so a live preview falls back. Every reported fraction
// lies in 0..1; `value` itself is drawn as it is, unlimited.
//
// Other screens' names for the same members: left_inset and right_inset,
// track_x and track_end_inset (inset_left, inset_right), thumb_x (knob_x).
// moved and changed are raised right after dragged and released with the
// same value, for screens that listen under those names; a screen listens
// to one pair.
import QtQuick
import Velmar.Ui

Item {
    id: slider

    property real value: 0
    property int left_end: SliderEnd.None
    property int right_end: SliderEnd.None
    property int step: 1
    property real inset_left: 0
    property real inset_right: 0
    property alias left_inset: slider.inset_left
    property alias right_inset: slider.inset_right
    property alias track_x: slider.inset_left
    property alias track_end_inset: slider.inset_right
    // The knob's top: 28 on the 108-high slider; a screen that centres a
    // larger end button lower moves it.
    property real knob_y: 28
    // The end buttons' glyph fit (SliderButton).
    property int glyph_fit: PathGlyph.Inset

    signal dragged(real value)
    signal released(real value)
    signal moved(real value)
    signal changed(real value)
    // Each report under both names, the table's first.
    function report_drag(v) {
        slider.dragged(v);
        slider.moved(v);
    }
    function report_release(v) {
        slider.released(v);
        slider.changed(v);
    }

    property bool dragging: false
    property real drag_value: 0
    readonly property real shown_value: slider.dragging ? slider.drag_value : slider.value
    readonly property real track_width: slider.width - slider.inset_left - slider.inset_right
    readonly property real fill_width: slider.shown_value * slider.track_width
    readonly property real knob_x: Math.fround(slider.inset_left + slider.track_width * slider.shown_value - 26)
    readonly property alias thumb_x: slider.knob_x

    readonly property color ink: Look.ink
    readonly property color paper: Look.paper

    height: 108

    // The finger's share of the track: 0/0 (no track) counts as the end.
    function fraction(x) {
        let f = x / slider.track_width;
        if (isNaN(f))
            f = 1;
        return Math.max(Math.min(f, 1), 0);
    }
    // Halves away from zero, as the value's percent is meant.
    function round_half_away(v) {
        return v < 0 ? -Math.round(-v) : Math.round(v);
    }
    function stepped(direction) {
        const p = slider.round_half_away(slider.value * 100);
        let r = Math.fround((p + direction * slider.step) / 100);
        if (isNaN(r))
            r = 1;
        return Math.max(Math.min(r, 1), 0);
    }

    Rectangle {
        objectName: "SliderTrack"
        x: slider.inset_left; y: 50; width: slider.track_width; height: 8
        radius: 4
        color: Look.rule
        visible: width > 0
    }
    Rectangle {
        objectName: "SliderFill"
        x: slider.inset_left; y: 50; width: slider.fill_width; height: 8
        radius: 4
        color: slider.ink
        visible: width > 0
    }
    Frame {
        objectName: "SliderKnob"
        x: slider.knob_x; y: slider.knob_y; width: 52; height: 52
        radius: 26
        color: slider.paper
        frame_width: 4
        frame_color: slider.ink
    }
    TouchArea {
        id: area
        objectName: "SliderDragArea"
        x: slider.inset_left; y: 0; width: Math.max(slider.track_width, 0); height: 108
        onPointer_event: (kind) => {
            if (kind === TouchArea.Down || kind === TouchArea.Move) {
                slider.drag_value = slider.fraction(area.mouse_x);
                slider.dragging = true;
                slider.report_drag(slider.drag_value);
            } else if (kind === TouchArea.Up) {
                slider.dragging = false;
                slider.report_release(slider.fraction(area.mouse_x));
            } else if (kind === TouchArea.Cancel) {
                slider.dragging = false;
                slider.report_drag(slider.value);
            }
        }
    }
    SliderButton {
        objectName: "SliderLeftEnd"
        x: 0; y: 3.5
        end: slider.left_end
        glyph_fit: slider.glyph_fit
        onClicked: slider.report_release(slider.stepped(-1))
    }
    SliderButton {
        objectName: "SliderRightEnd"
        x: slider.width - 101; y: 3.5
        end: slider.right_end
        glyph_fit: slider.glyph_fit
        onClicked: slider.report_release(slider.stepped(1))
    }
}
