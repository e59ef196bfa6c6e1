// The host of "frontlight": the front-light page bound to the window. The
// light's switch, brightness, warmth and AUTO switch are the window's both
// ways (the light panel shows the same values); the bedtime row opens the
// schedule, back goes to the settings.
import QtQuick
import Velmar.Session

FrontlightPage {
    id: host

    required property WindowModel win

    has_warmth: host.win.has_warmth
    bedtime: host.win.bedtime_text

    Binding { target: host; property: "light_on"; value: host.win.frontlight_on }
    Binding { target: host; property: "brightness"; value: host.win.frontlight_brightness }
    Binding { target: host; property: "warmth"; value: host.win.frontlight_warmth }
    Binding { target: host; property: "natural_on"; value: host.win.natural_light_on }
    onLight_onChanged: if (host.win.frontlight_on !== host.light_on) host.win.frontlight_on = host.light_on
    onBrightnessChanged: if (host.win.frontlight_brightness !== host.brightness) host.win.frontlight_brightness = host.brightness
    onWarmthChanged: if (host.win.frontlight_warmth !== host.warmth) host.win.frontlight_warmth = host.warmth
    onNatural_onChanged: if (host.win.natural_light_on !== host.natural_on) host.win.natural_light_on = host.natural_on

    onBack: host.win.current_page = "settings"
    onChanged: host.win.raise.light_committed()
    onPreview: (brightness, warmth) => host.win.raise.light_page_event(brightness, warmth)
    onNatural_toggled: host.win.raise.natural_auto_toggled()
    onOpen_schedule: host.win.current_page = "natural"
}
