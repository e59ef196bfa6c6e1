// LightPanel: the apps' front-light card content, 880 x 410: "Brightness"
// with its percent and slider, a rule, "Natural light" with the AUTO label
// and switch, and either the warmth slider (a light with a warm channel) or
// a note that there is none. It draws no background and drives no light.
// `auto_on` is the AUTO switch's state (a tap flips it, then raises
// auto_toggled(); a write from outside only moves the knob).
//
// `brightness` and `warmth` are shared with the owner both ways: a drag
// raises preview(brightness, warmth) with the level under the finger and
// the other level as it stands; a lift or an end-button tap stores the
// level here and then raises changed(). Bind the two with `Binding on`
// (or write them back in onChanged) so that a change from outside still
// reaches the card after the user has chosen once. The AUTO switch flips
// and raises auto_toggled().
//
// Other screens' name for the same member: show_auto (auto_available).
import QtQuick
import Velmar.Ui

Item {
    id: panel

    property real brightness: 0
    property real warmth: 0
    property bool has_warmth: false
    property bool auto_available: true
    property alias show_auto: panel.auto_available
    property alias auto_on: auto_switch.is_on
    // The sliders' end glyphs' fit (SliderButton).
    property int glyph_fit: PathGlyph.Inset

    signal preview(real brightness, real warmth)
    signal changed()
    signal auto_toggled()

    readonly property color grey: Look.secondary
    // The AUTO label's own width, at most 240 (not a number counts as 240).
    readonly property real auto_width: isNaN(auto_label.implicitWidth) ? 240 : Math.min(auto_label.implicitWidth, 240)

    // Whole percent, halves away from zero.
    function percent(v) {
        const p = v * 100;
        return (p < 0 ? -Math.round(-p) : Math.round(p)) + "%";
    }

    width: 880
    height: 410

    Text {
        objectName: "LightTitle"
        x: 40; y: 30; width: 800; height: implicitHeight
        text: "Brightness"
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 42)
        color: Look.ink
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    Text {
        objectName: "LightPercent"
        x: 40; y: 88; width: 800; height: implicitHeight
        text: panel.percent(panel.brightness)
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 32)
        color: panel.grey
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    Slider {
        objectName: "BrightnessSlider"
        x: 40; y: 116; width: 800
        left_end: SliderEnd.Dim
        glyph_fit: panel.glyph_fit
        right_end: SliderEnd.Bright
        step: 1
        track_x: 113
        track_end_inset: 113
        value: panel.brightness
        onDragged: (v) => panel.preview(v, panel.warmth)
        onReleased: (v) => {
            panel.brightness = v;
            panel.changed();
        }
    }
    Frame {
        objectName: "LightRule"
        x: 0; y: 232; width: 880; height: 1
        color: Look.rule
    }
    Text {
        objectName: "WarmthTitle"
        x: 40; y: 264; width: 656 - panel.auto_width; height: implicitHeight
        text: "Natural light"
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 42)
        color: Look.ink
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    // Measured whether or not it shows: the title leaves it room anyway.
    Text {
        id: auto_label
        objectName: "AutoLabel"
        visible: panel.auto_available
        x: 720 - panel.auto_width; y: 278; width: panel.auto_width; height: implicitHeight
        text: "AUTO"
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 28)
        color: panel.grey
        horizontalAlignment: Text.AlignRight
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    ToggleSwitch {
        id: auto_switch
        objectName: "AutoSwitch"
        visible: panel.auto_available
        x: 744; y: 270
        onToggled: panel.auto_toggled()
    }
    Loader {
        objectName: "WarmthSlot"
        active: panel.has_warmth
        x: 40; y: 320; width: 800
        sourceComponent: Slider {
            objectName: "WarmthSlider"
            width: 800
            left_end: SliderEnd.Cool
            glyph_fit: panel.glyph_fit
            right_end: SliderEnd.Warm
            step: 10
            track_x: 113
            track_end_inset: 113
            value: panel.warmth
            onDragged: (v) => panel.preview(panel.brightness, v)
            onReleased: (v) => {
                panel.warmth = v;
                panel.changed();
            }
        }
    }
    Loader {
        objectName: "NoteSlot"
        active: !panel.has_warmth
        x: 112; y: 358; width: 728
        sourceComponent: Text {
            objectName: "SingleLightNote"
            width: 728; height: implicitHeight
            text: "One reading light here, so there is no warmth."
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 30)
            color: Look.ink
            wrapMode: Text.WordWrap
        }
    }
}
