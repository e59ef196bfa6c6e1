// LightPanelSlot: the root's slot 52 of 67 (InnerMainWindow places it),
// "LightPanel", with its condition and its page's bindings to the window.
import QtQuick
import Velmar.Session

RootSlot {
    id: slot

    required property WindowModel win
    required property bool locked

    name: "LightPanel"
    active: slot.win.open_panel === Panels.light && !slot.locked
    // The panel reports; its slot writes the window's light values.
    // qmllint disable unqualified
    sourceComponent: Component {
        LightQuickPanel {
            level: slot.win.light_level
            level_on: slot.win.light_on
            natural_level: slot.win.natural_level
            natural_auto: slot.win.natural_auto
            natural_available: slot.win.natural_available
            bedtime_text: slot.win.bedtime_text
            anchor_shift: slot.win.show_battery_percentage ? 88 : 0
            onClose: slot.win.fn_open_panel("")
            onOpen_settings: (key) => slot.win.fn_open_page(key)
            onLevel_on_toggled: (on) => {
                slot.win.light_on = on;
                slot.win.raise.light_on_toggled(on);
            }
            onMoved: (level, warmth) => {
                slot.win.light_level = level;
                slot.win.natural_level = warmth;
                slot.win.raise.light_moved();
            }
            onLevel_changed: (level, warmth) => {
                slot.win.light_level = level;
                slot.win.natural_level = warmth;
                slot.win.raise.light_level_changed(level, warmth);
            }
            onNatural_auto_toggled: (on) => {
                slot.win.natural_auto = on;
                slot.win.raise.natural_auto_toggled(on);
            }
        }
    }
    // qmllint enable unqualified
}
