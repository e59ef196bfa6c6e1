// FrontlightPageSlot: the root's slot 9 of 67 (InnerMainWindow places it),
// "FrontlightPage", with its condition and its page's bindings to the window.
import QtQuick
import Velmar.Session

RootSlot {
    id: slot

    required property WindowModel win

    name: "FrontlightPage"
    active: slot.win.current_page === Pages.frontlight
    // The page stores a change before it reports it; its four values
    // are the window's, written here from each report.
    // qmllint disable unqualified
    sourceComponent: Component {
        FrontlightPage {
            id: frontlight
            has_warmth: slot.win.has_warmth
            bedtime: slot.win.bedtime_text
            Binding on light_on { value: slot.win.light_on }
            Binding on brightness { value: slot.win.light_level }
            Binding on warmth { value: slot.win.natural_level }
            Binding on natural_on { value: slot.win.natural_auto }
            onBack: slot.win.fn_show_page(Pages.settings)
            onChanged: {
                slot.win.light_on = frontlight.light_on;
                slot.win.light_level = frontlight.brightness;
                slot.win.natural_level = frontlight.warmth;
                slot.win.raise.light_committed();
            }
            onPreview: (brightness, warmth) => slot.win.raise.light_page_event(brightness, warmth)
            onNatural_toggled: {
                slot.win.natural_auto = frontlight.natural_on;
                slot.win.raise.natural_auto_toggled(frontlight.natural_on);
            }
            onOpen_schedule: slot.win.fn_show_page(Pages.natural)
        }
    }
    // qmllint enable unqualified
}
