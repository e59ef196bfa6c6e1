// LightQuickPanel: the front-light quick panel, over the whole window while
// `open_panel` is "light" (the status bar's sun). Its card hangs under the
// sun with a pointer up at it: the brightness, the natural light with its
// AUTO switch (the apps' LightPanel, the same card content everywhere), the
// bedtime line that opens the natural-light page and "Learn more", which
// opens the front-light page. A tap outside the card closes the panel.
//
// It shows the four light values it is given and keeps none: each change
// is reported with its values and shows once its owner writes them back.
// A slider's move reports moved(level, warmth) with the level under the
// finger, a lift level_changed(level, warmth); either first reports
// level_on_toggled(on) when the level crosses 0 (the light is on while its
// level is above 0). The AUTO switch reports natural_auto_toggled(on).
//
// In the window's logical pixels; s = `anchor_shift`, 88 while the battery's
// percentage shows in the status bar, else 0:
//   backdrop   the whole window: a tap closes the panel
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
import QtQuick
import Velmar.Ui
import Velmar.Session

Item {
    id: host

    property real level: 0
    property bool level_on: false
    property real natural_level: 0
    property bool natural_auto: false
    property bool natural_available: false
    property string bedtime_text: "22:00"
    property real anchor_shift: 0

    readonly property real card_width: {
        const w = host.anchor_shift - 685 + 1200 + 23 + 12;
        return isNaN(w) ? 880 : Math.max(w, 880);
    }

    signal close()
    signal open_settings(string key)
    signal level_on_toggled(bool on)
    signal moved(real level, real warmth)
    signal level_changed(real level, real warmth)
    signal natural_auto_toggled(bool on)

    // The light's state follows its level: a level crossing 0 reports
    // level_on_toggled first.
    function switch_for(level) {
        const on = level > 0;
        if (on !== host.level_on) host.level_on_toggled(on);
    }

    x: 0
    y: 0
    width: WindowSize.width
    height: 1680

    TouchArea {
        objectName: "LightBackdrop"
        x: 0; y: 0; width: WindowSize.width; height: 1680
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
            has_warmth: host.natural_available
            onPreview: (brightness, warmth) => {
                host.switch_for(brightness);
                host.moved(brightness, warmth);
            }
            onChanged: {
                host.switch_for(content.brightness);
                host.level_changed(content.brightness, content.warmth);
            }
            onAuto_toggled: host.natural_auto_toggled(content.auto_on)
        }
        // The card's controls set their own values as the user moves them;
        // these put the owner's back whenever it writes them.
        Binding { target: content; property: "brightness"; value: host.level }
        Binding { target: content; property: "warmth"; value: host.natural_level }
        Binding { target: content; property: "auto_on"; value: host.natural_auto }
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
            text: host.bedtime_text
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
            onClicked: host.open_settings(Pages.natural)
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
                onClicked: host.open_settings(Pages.frontlight)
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
