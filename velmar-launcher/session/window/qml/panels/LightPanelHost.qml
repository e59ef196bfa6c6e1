// LightPanelHost: the front-light quick panel, over the whole window while
// `open_panel` is "light" (the status bar's sun). Its card hangs under the
// sun with a pointer up at it: the brightness, the natural light with its
// AUTO switch (the apps' LightPanel, the same card content everywhere), the
// bedtime line that opens the natural-light page and "Learn more", which
// opens the front-light page. A tap outside the card closes the panel.
//
// The four light values are the window's, tied both ways: what the panel
// sets shows on the front-light pages and the other way round, and a panel
// opened again starts from them. Slider moves follow the finger into the
// window (`light_level`, `light_on` as the level is above 0, or
// `natural_level`), each move reported by light_moved; a lift reports
// light_level_changed(level, warmth), a
// flip of the light's on state light_on_toggled, the AUTO switch
// natural_auto_toggled.
//
// In the window's logical pixels; s = 88 while the battery's percentage
// shows in the status bar, else 0:
//   backdrop   (0, 0, 1264, 1680): a tap closes the panel
//   card       (1200 - W, 180), W x 600, W = max(s + 550, 880), so 880 at
//              x 320 for both: paper, 3-pixel ink border, square corners
//   pointer    (662 - s, 168), 46 x 16: a paper wedge over the border under
//              an ink chevron
//   content    (0, 0), 880 x 410 of the card: LightPanel
//   bedtime    "Bedtime:" (40, 432), 166 wide, "Noto Serif" 36; the time
//              (230, 436), 130 wide, "Noto Sans" 32; a down chevron 40 at
//              (370, 430); the row's tap area (40, 424, 800, 60)
//   learn more (0, 500, 880, 92): a rule (3, 0, 874, 1), "Learn more" at
//              (40, 26), 800 wide, "Noto Serif Italic" 32; the whole row taps
// The panel's members under the window's other names: level
// (light_brightness), level_on (light_on), natural_auto (natural_light_on),
// natural_level (light_warmth).
import QtQuick
import Velmar.Ui
import Velmar.Session

Item {
    id: host

    required property WindowModel win

    // The panel's light state under its own names: the card's three values
    // and whether the light is on, each the window's both ways.
    property alias level: content.brightness
    property alias natural_level: content.warmth
    property alias natural_auto: content.auto_on
    property bool level_on: false
    Binding {
        target: host
        property: "level_on"
        value: host.win.light_on
    }
    onLevel_onChanged: if (host.win.light_on !== host.level_on) host.win.light_on = host.level_on

    readonly property real anchor_shift: host.win.show_battery_percentage ? 88 : 0
    readonly property real card_width: {
        const w = host.anchor_shift - 685 + 1200 + 23 + 12;
        return isNaN(w) ? 880 : Math.max(w, 880);
    }

    signal close()
    signal level_changed(real first, real second)
    signal open_settings(string key)
    signal level_on_toggled()
    signal natural_auto_toggled()
    onClose: host.win.open_panel = ""
    onLevel_changed: (first, second) => host.win.raise.light_level_changed(first, second)
    onOpen_settings: (key) => host.win.fn_open_page(key)
    onLevel_on_toggled: host.win.raise.light_on_toggled()
    onNatural_auto_toggled: host.win.raise.natural_auto_toggled()

    // The light is on while its level is above 0; a change of that is
    // reported once the window holds it.
    function set_level(v) {
        host.win.light_level = v;
        const on = v > 0;
        if (host.level_on !== on) {
            host.level_on = on;
            host.level_on_toggled();
        }
    }

    x: 0
    y: 0
    width: 1264
    height: 1680

    TouchArea {
        objectName: "LightBackdrop"
        x: 0; y: 0; width: 1264; height: 1680
        onClicked: host.close()
    }
    Frame {
        objectName: "LightCard"
        x: 1200 - host.card_width; y: 180; width: host.card_width; height: 600
        color: Style.paper
        frame_width: 3
        frame_color: Style.ink

        // Taps on the card that no control takes stop here.
        TouchArea {
            objectName: "LightCardArea"
            x: 0; y: 0; width: host.card_width; height: 600
        }
        LightPanel {
            id: content
            objectName: "LightContent"
            x: 0; y: 0
            has_warmth: host.win.natural_available
            // The finger's level is the window's at once, then reported.
            onPreview: (brightness, warmth) => {
                if (brightness !== content.brightness) host.set_level(brightness);
                if (warmth !== content.warmth) host.win.natural_level = warmth;
                host.win.raise.light_moved();
            }
            onChanged: {
                host.set_level(content.brightness);
                host.level_changed(content.brightness, content.warmth);
            }
            onAuto_toggled: host.natural_auto_toggled()
            // The three values the card itself writes go back to the window
            // (a Binding, unlike a property binding, outlives that write).
            onBrightnessChanged: if (host.win.light_level !== content.brightness) host.set_level(content.brightness)
            onWarmthChanged: if (host.win.natural_level !== content.warmth) host.win.natural_level = content.warmth
            onAuto_onChanged: if (host.win.natural_auto !== content.auto_on) host.win.natural_auto = content.auto_on
        }
        Binding {
            target: content
            property: "brightness"
            value: host.win.light_level
        }
        Binding {
            target: content
            property: "warmth"
            value: host.win.natural_level
        }
        Binding {
            target: content
            property: "auto_on"
            value: host.win.natural_auto
        }
        Text {
            objectName: "BedtimeLabel"
            x: 40; y: 432; width: 166; height: implicitHeight
            text: "Bedtime:"
            textFormat: Text.PlainText
            font: Fonts.font("Noto Serif", 36)
            color: Style.ink
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Text {
            objectName: "BedtimeText"
            x: 230; y: 436; width: 130; height: implicitHeight
            text: host.win.bedtime_text
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 32)
            color: Style.ink
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        IcChevronDown {
            objectName: "BedtimeChevron"
            x: 370; y: 430
            size: 40
        }
        TouchArea {
            objectName: "BedtimeArea"
            x: 40; y: 424; width: 800; height: 60
            onClicked: host.open_settings("natural")
        }
        Item {
            objectName: "LearnMoreRow"
            x: 0; y: 500; width: 880; height: 92

            Frame {
                x: 3; y: 0; width: 874; height: 1
                color: Style.rule
            }
            Text {
                objectName: "LearnMoreText"
                x: 40; y: 26 + (parent.height - 92) / 2; width: 800; height: implicitHeight
                text: "Learn more"
                textFormat: Text.PlainText
                font: Fonts.font("Noto Serif Italic", 32)
                color: Style.ink
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            TouchArea {
                objectName: "LearnMoreArea"
                x: 0; y: 0; width: 880; height: 92
                onClicked: host.open_settings("frontlight")
            }
        }
    }
    // Over the card's top border, which it breaks under the wedge.
    PathGlyph {
        objectName: "LightPointerFill"
        x: 662 - host.anchor_shift; y: 168; width: 46; height: 16
        view_width: 28; view_height: 16
        fill_color: Style.paper
        stroke_width: 0
        path: "M 0,16 L 14,1 L 28,16 Z"
    }
    PathGlyph {
        objectName: "LightPointerLine"
        x: 662 - host.anchor_shift; y: 168; width: 46; height: 16
        view_width: 28; view_height: 16
        stroke_color: Style.ink
        stroke_width: 3
        path: "M 1.5,16 L 14,1.5 L 26.5,16"
    }
}
