// FrontlightPage: "Frontlight" ("frontlight"): the light's switch, its
// brightness and warmth, the natural light's AUTO switch, and the bedtime
// row that opens the schedule. Its four light values are its owner's both
// ways; the page keeps none of its own. No supported session device has a
// front light the session drives, so no route leads here; it is built from
// its properties all the same.
//
// A drag previews through `preview` (brightness first, warmth second); a
// lift or an end button stores the value first and then raises `changed`,
// so a handler reads the new value. The controls between the notes and
// the bedtime row come and go with `light_on` and `has_warmth`:
//
//   "Options"          (64, 318), 1136 x 50
//   "Frontlight:"      (64, 390), OptionRow without its rule
//   the note           (64, 498), two lines
//   light off:         the off note at (64, 628)
//   light on:          "Brightness" (64, 624), its percent ending at 1200
//                      (y 638), its slider (64, 677); "Warmth" (64, 840),
//                      "AUTO" ending at 1080 (y 855), the switch (1104, 847)
//   with warmth:       its percent ending at 960 (y 854), its slider
//                      (64, 892)
//   without warmth:    the one-light note at (64, 916)
//   "Bedtime:"         (64, 700 or 1010 while on): Noto Sans 42
//   the time           (284, 706 or 1016), 160 wide: Noto Sans 36
//   glyph              (430, 708 or 1018), a square of 44
//   touch area         (64, 700 or 1010), 1136 x 104: opens the schedule
// The conditional parts reach the page's members by id across their own
// component's edge, a lookup qmllint does not follow.
// qmllint disable unqualified
import QtQuick
import Velmar.Ui
import Velmar.Session

PageFrame {
    id: page

    title: "Frontlight"

    property bool light_on: false
    property real brightness: 0
    property real warmth: 0
    property bool natural_on: false
    property bool has_warmth: false
    property string bedtime: "22:00"
    readonly property real row_y: page.light_on ? 1010 : 700

    signal changed()
    signal preview(real brightness, real warmth)
    signal natural_toggled()
    signal open_schedule()

    // A share of 1 as whole percent, halves away from zero: 0.426 is "43%".
    function percent(v) {
        const p = v * 100;
        return String(p < 0 ? -Math.round(-p) : Math.round(p)) + "%";
    }

    SectionHeading {
        objectName: "FrontlightHeading"
        x: 64; y: 318; width: 1136; height: 50
        text: "Options"
    }
    OptionRow {
        id: light_row

        objectName: "FrontlightRow"
        x: 64; y: 390; width: 1136; height: 104
        label: "Frontlight:"
        rule: false
        onCheckedChanged: if (page.light_on !== light_row.checked) page.light_on = light_row.checked
        onToggled: page.changed()
    }
    Binding { target: light_row; property: "checked"; value: page.light_on }
    NoteText {
        objectName: "FrontlightNote"
        x: 64; y: 498; width: 1136
        paragraphs: ["Turning the frontlight off saves power. The reading",
                     "light is not needed in daylight."]
    }
    Loader {
        active: !page.light_on
        sourceComponent: NoteText {
            objectName: "FrontlightOffNote"
            x: 64; y: 628; width: 1136
            paragraphs: [page.has_warmth ? "Turn on the frontlight to set brightness and warmth."
                                         : "Turn on the frontlight to set brightness."]
        }
    }
    Loader {
        active: page.light_on
        sourceComponent: Item {
            Text {
                objectName: "BrightnessLabel"
                x: 64; y: 624; width: 652; height: implicitHeight
                text: "Brightness"
                textFormat: Text.PlainText
                font: Fonts.font("Noto Sans", 44)
                color: Style.ink
                wrapMode: Text.NoWrap
                elide: Text.ElideRight
            }
            Text {
                objectName: "BrightnessValue"
                x: 1200 - width; y: 638; width: Math.min(implicitWidth, 460); height: implicitHeight
                text: page.percent(page.brightness)
                textFormat: Text.PlainText
                font: Fonts.font("Noto Sans", 32)
                color: Style.secondary
                wrapMode: Text.NoWrap
                elide: Text.ElideRight
            }
            Slider {
                objectName: "BrightnessSlider"
                x: 64; y: 677; width: 1136; height: 108
                value: page.brightness
                left_end: SliderEnd.SunFirst
                right_end: SliderEnd.SunSecond
                step: 1
                inset_left: 113
                inset_right: 113
                onDragged: (v) => page.preview(v, page.warmth)
                onReleased: (v) => {
                    page.brightness = v;
                    page.changed();
                }
            }
            Text {
                objectName: "WarmthLabel"
                x: 64; y: 840; width: 412; height: implicitHeight
                text: "Warmth"
                textFormat: Text.PlainText
                font: Fonts.font("Noto Sans", 44)
                color: Style.ink
                wrapMode: Text.NoWrap
                elide: Text.ElideRight
            }
            Text {
                objectName: "AutoLabel"
                x: 1080 - width; y: 855; width: Math.min(implicitWidth, 200); height: implicitHeight
                text: "AUTO"
                textFormat: Text.PlainText
                font: Fonts.font("Noto Sans", 28)
                color: Style.secondary
                wrapMode: Text.NoWrap
                elide: Text.ElideRight
            }
            ToggleSwitch {
                id: auto_switch

                objectName: "AutoSwitch"
                x: 1104; y: 847
                onIs_onChanged: if (page.natural_on !== auto_switch.is_on) page.natural_on = auto_switch.is_on
                onToggled: page.natural_toggled()
            }
            Binding { target: auto_switch; property: "is_on"; value: page.natural_on }
        }
    }
    Loader {
        active: page.light_on && page.has_warmth
        sourceComponent: Item {
            Text {
                objectName: "WarmthValue"
                x: 960 - width; y: 854; width: Math.min(implicitWidth, 460); height: implicitHeight
                text: page.percent(page.warmth)
                textFormat: Text.PlainText
                font: Fonts.font("Noto Sans", 32)
                color: Style.secondary
                wrapMode: Text.NoWrap
                elide: Text.ElideRight
            }
            Slider {
                objectName: "WarmthSlider"
                x: 64; y: 892; width: 1136; height: 108
                value: page.warmth
                left_end: SliderEnd.Moon
                right_end: SliderEnd.MoonFilled
                step: 10
                inset_left: 113
                inset_right: 113
                onDragged: (v) => page.preview(page.brightness, v)
                onReleased: (v) => {
                    page.warmth = v;
                    page.changed();
                }
            }
        }
    }
    Loader {
        active: page.light_on && !page.has_warmth
        sourceComponent: NoteText {
            objectName: "OneLightNote"
            x: 64; y: 916; width: 1136
            paragraphs: ["This device has one reading light, so there is",
                         "no warmth to set."]
        }
    }
    Text {
        objectName: "FrontlightBedtimeLabel"
        x: 64; y: page.row_y; width: 196; height: implicitHeight
        text: "Bedtime:"
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 42)
        color: Style.ink
        wrapMode: Text.NoWrap
        elide: Text.ElideRight
    }
    Text {
        objectName: "FrontlightBedtime"
        x: 284; y: page.row_y + 6; width: 160; height: implicitHeight
        text: page.bedtime
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 36)
        color: Style.ink
        wrapMode: Text.NoWrap
        elide: Text.ElideRight
    }
    IcChevronDown {
        objectName: "FrontlightBedtimeGlyph"
        x: 430; y: page.row_y + 8
        size: 44
        color: Style.ink
    }
    TouchArea {
        objectName: "FrontlightBedtimeRow"
        x: 64; y: page.row_y; width: 1136; height: 104
        onClicked: page.open_schedule()
    }
}
