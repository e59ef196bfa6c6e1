// LightSheet: the card under the toolbar's light button: the brightness
// slider with its percent, the AUTO switch of the natural light, the
// natural-light (warmth) slider where the front light has a warm channel or
// a notice where it has not, a bedtime row and a "Learn more" line.
//
// The sheet holds nothing of its own: the owner binds `brightness`,
// `warmth`, `natural_light` and `has_warmth` to its window and writes back
// what the sheet reports. A slider's drag raises preview(brightness, warmth)
// with the moving value and the other one as the owner holds it; its
// release raises chosen(brightness, warmth) with the released value, which
// the owner stores (so the card shows it) and applies. A tap on the AUTO
// switch raises natural_light_set(on); the switch follows `natural_light`
// whenever the owner changes it. A tap beside the card raises dismissed().
// The card's left edge is `card_x`, the tip's box starts at `tip_x`.
import QtQuick
import Velmar.Ui

Item {
    id: sheet

    property real brightness: 0
    property real warmth: 0
    property bool natural_light: false
    property bool has_warmth: false
    property real card_x: 0
    property real tip_x: 0

    signal preview(real brightness, real warmth)
    signal chosen(real brightness, real warmth)
    signal natural_light_set(bool on)
    signal dismissed()

    readonly property real w: sheet.width
    readonly property real h: sheet.height
    readonly property color ink: Look.ink
    readonly property color paper: Look.paper
    readonly property color grey: Look.secondary
    readonly property color light_grey: Look.rule

    // The brightness as whole percent, halves away from zero.
    function percent(v) {
        const p = v * 100;
        return (p < 0 ? -Math.round(-p) : Math.round(p)) + "%";
    }

    x: 0
    y: 0

    Rectangle {
        objectName: "LightBackdrop"
        x: 0; y: 0; width: sheet.w; height: sheet.h
        color: "transparent"
    }
    TouchArea {
        objectName: "LightBackdropArea"
        x: 0; y: 0; width: sheet.w; height: sheet.h
        onClicked: sheet.dismissed()
    }
    Frame {
        id: card
        objectName: "LightCard"
        x: sheet.card_x; y: 162; width: 803; height: 852
        color: sheet.paper
        frame_width: 3
        frame_color: sheet.ink
        radius: 0
        clip: true

        TouchArea {
            objectName: "LightCardArea"
            x: 0; y: 0; width: 803; height: 852
        }
        Text {
            x: 55; y: 45.4; width: 400; height: implicitHeight
            text: "Brightness"
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 41)
            color: sheet.ink
            elide: Text.ElideRight
        }
        Text {
            objectName: "BrightnessPercent"
            x: 127; y: 149.7; width: 200; height: implicitHeight
            text: sheet.percent(sheet.brightness)
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 29)
            color: sheet.grey
            elide: Text.ElideRight
        }
        Slider {
            objectName: "BrightnessSlider"
            x: 55; y: 178; width: 693
            left_end: SliderEnd.SunFirst
            right_end: SliderEnd.SunSecond
            step: 1
            inset_left: 113
            inset_right: 113
            value: sheet.brightness
            onDragged: (v) => sheet.preview(v, sheet.warmth)
            onReleased: (v) => sheet.chosen(v, sheet.warmth)
        }
        Rectangle {
            objectName: "LightDivider1"
            x: 0; y: 333; width: 803; height: 1
            color: sheet.light_grey
        }
        Text {
            x: 55; y: 373.4; width: 340; height: implicitHeight
            text: "Natural light"
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 41)
            color: sheet.ink
            elide: Text.ElideRight
        }
        Text {
            objectName: "AutoText"
            x: 506; y: 389.7; width: 120; height: implicitHeight
            text: "AUTO"
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 28)
            color: sheet.grey
            horizontalAlignment: Text.AlignRight
            elide: Text.ElideRight
        }
        ToggleSwitch {
            id: pill
            objectName: "AutoSwitch"
            x: 652; y: 386
            // Both ways: the window's value moves the switch, a tap on the
            // switch writes the window's value.
            onIs_onChanged: {
                if (sheet.natural_light !== pill.is_on)
                    sheet.natural_light_set(pill.is_on);
            }
        }
        Binding {
            target: pill
            property: "is_on"
            value: sheet.natural_light
        }
        Loader {
            objectName: "WarmthSlot"
            active: sheet.has_warmth
            x: 55; y: 516; width: 693
            sourceComponent: Slider {
                objectName: "WarmthSlider"
                width: 693
                left_end: SliderEnd.Moon
                right_end: SliderEnd.MoonFilled
                step: 10
                inset_left: 113
                inset_right: 113
                value: sheet.warmth
                onDragged: (v) => sheet.preview(sheet.brightness, v)
                onReleased: (v) => sheet.chosen(sheet.brightness, v)
            }
        }
        Loader {
            objectName: "NoticeSlot"
            active: !sheet.has_warmth
            x: 127; y: 546; width: 621
            sourceComponent: Text {
                objectName: "OneLightNotice"
                width: 621; height: implicitHeight
                text: "One reading light here, so there is no warmth."
                textFormat: Text.PlainText
                font: Fonts.font("Noto Sans", 30)
                color: sheet.ink
                wrapMode: Text.WordWrap
            }
        }
        Text {
            x: 55; y: 653.9; width: 190; height: implicitHeight
            text: "Bedtime:"
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 36)
            color: sheet.ink
            elide: Text.ElideRight
        }
        Text {
            x: 245; y: 659.7; width: 140; height: implicitHeight
            text: "9:00 PM"
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 32)
            color: sheet.ink
            elide: Text.ElideRight
        }
        IcChevronDown {
            objectName: "BedtimeChevron"
            x: 395; y: 658; size: 40
            color: sheet.ink
        }
        Rectangle {
            objectName: "LightDivider2"
            x: 0; y: 750; width: 803; height: 1
            color: sheet.light_grey
        }
        Text {
            x: 36; y: 776.6; width: 731; height: implicitHeight
            text: "Learn more"
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 32)
            color: sheet.ink
            elide: Text.ElideRight
        }
    }
    PathGlyph {
        objectName: "LightTipFill"
        x: sheet.tip_x; y: 157; width: 24; height: 8
        view_width: 24; view_height: 8
        fit: PathGlyph.Whole
        fill_color: sheet.paper
        stroke_width: 0
        path: "M 0,8 L 12,0.5 L 24,8 Z"
    }
    PathGlyph {
        objectName: "LightTipOutline"
        x: sheet.tip_x; y: 157; width: 24; height: 8
        view_width: 24; view_height: 8
        fit: PathGlyph.Whole
        stroke_color: sheet.ink
        stroke_width: 3
        path: "M 1.5,8 L 12,1 L 22.5,8"
    }
}
