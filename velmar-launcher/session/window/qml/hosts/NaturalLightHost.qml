// The host of "natural": the natural light's schedule bound to the window;
// its steps reach natural_changed, back goes to the front-light page.
import QtQuick
import Velmar.Session

NaturalLightPage {
    id: host

    required property WindowModel win

    bedtime: host.win.bedtime_text
    wake: host.win.wake_time_text
    light_on: host.win.natural_enabled

    onBack: host.win.current_page = "frontlight"
    onStep: (key, delta) => host.win.raise.natural_changed(key, delta)
}
